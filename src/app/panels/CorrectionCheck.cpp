// The pre-print correction check.
#include "app/panels/CorrectionCheck.h"

#include "app/panels/PanelContext.h"
#include "layout/UtilDocument.h"
#include "printing/DriverSettings.h"

int CheckCorrectionPrintable(PanelContext& ctx, UtilDocument* document, int direct,
                             PrintSettings* settings, int paperKind, int quality)
{
    PrinterCapabilityWords& caps = ctx.printerTables.words;
    caps.correctionAllowed = direct;
    if (document)
        caps.documentCorrection = document->HasPrintMatchingPhoto();
    bool corrected = false;
    // Whether a printed photo has a correction the user turned on, beyond the automatic one
    // (with or without a scene mode) every photo starts with.
    bool chosen = false;
    for (int i = 0; i < ctx.photos.Count(); ++i) {
        const PhotoEntry& p = ctx.photos[i];
        const PhotoCorrection& c = p.correction;
        if (p.copies <= 0)
            continue;
        corrected = corrected || c.kind || c.option || c.enhance || c.brightness || c.sceneMode;
        chosen = chosen || c.option || c.enhance || c.brightness || c.sceneMode;
    }
    if (!corrected)
        return 0;
    if (caps.documentCorrection == 0) {
        caps.correctionMode = caps.modelKnown ? 1 : 0;
        // Through the setup dialog the corrections are not printed: that is worth a word only
        // when the user asked for one.
        return direct == 0 && chosen ? 54 : 0;
    }
    if (!caps.modelKnown) {
        caps.correctionMode = 0;
        return 52;
    }
    if (direct == 0) {
        caps.correctionMode = 1;
        return 52;
    }
    if (settings) {
        settings->mediaCode = static_cast<int16_t>(paperKind);
        if (quality == 1)
            settings->quality = 1;
        else if (quality == 2)
            settings->quality = 2;
        else if (quality == 3) {
            settings->quality = -1;
            settings->bestQualityFlag = 1;
        }
    }
    const PrintSettings* applied = settings ? settings : &ctx.printSettings;
    if (ApplyDriverMediaSettings(applied, applied->printerInfo) == 1) {
        caps.correctionMode = 2;
        return 0;
    }
    caps.correctionMode = 1;
    return 56;
}
