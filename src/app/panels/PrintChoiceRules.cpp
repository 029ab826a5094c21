// Quality and sheet-count rules of the print panels.
#include "app/panels/PrintChoiceRules.h"

namespace
{

// State codes for the speed, quality and best controls; for the best box kChosen means ticked.
// kHidden is only tested in these rules, never set by them.
constexpr int kChosen = 4;
constexpr int kOffered = 1;
constexpr int kDisabled = 8;
constexpr int kHidden = 16;
constexpr int kCheckedDisabled = 32;

// A null kind counts as having no flags, so the rules below then take their ordinary branch.
bool Has(const PaperKindEntry* kind, PaperKindFlag flag)
{
    return kind != nullptr && kind->flags[flag] != 0;
}

// Keeps the tick while disabling: 4 becomes 32 and 1 becomes 8, which OfferBest turns back. Other
// states stay as they are, so a second call changes nothing.
void DisableBest(QualityStates* s)
{
    if (s->best == kChosen)
        s->best = kCheckedDisabled;
    else if (s->best == kOffered)
        s->best = kDisabled;
}

void OfferBest(QualityStates* s)
{
    if (s->best == kCheckedDisabled)
        s->best = kChosen;
    else if (s->best == kDisabled)
        s->best = kOffered;
}

} // namespace

void QualityCaptionsFor(const PaperKindEntry* kind, const QualityTexts& texts,
                        const char** speedCaption, const char** qualityCaption)
{
    // Tested first, so this flag wins when a kind has both.
    if (Has(kind, KIND_PRINTMODE2_UP)) {
        *speedCaption = texts.best;
        *qualityCaption = texts.fourth;
    } else if (Has(kind, KIND_PRINTMODE_UP)) {
        *speedCaption = texts.quality;
        *qualityCaption = texts.best;
    } else {
        *speedCaption = texts.speed;
        *qualityCaption = texts.quality;
    }
}

// Sets only the two radio states; best keeps its old value until UpdateBestControl or
// UpdateBestCheck runs.
void ResetQualityChoice(const PaperKindEntry* kind, QualityStates* s)
{
    if (Has(kind, KIND_PRINTMODE_UP)) {
        s->speed = kChosen;
        s->quality = kOffered;
    } else {
        s->speed = kOffered;
        s->quality = kChosen;
    }
}

void UpdateSpeedControl(const PaperKindEntry* kind, QualityStates* s)
{
    if (Has(kind, KIND_NO_SPEED)) {
        // Must be read before the next line overwrites the state, or the choice could not move to
        // quality.
        const bool wasChosen = s->speed == kChosen;
        s->speed = kDisabled;
        // When quality is disabled or hidden too, no radio stays chosen and QualityOfStates
        // returns 0.
        if (wasChosen && s->quality != kDisabled && s->quality != kHidden)
            s->quality = kChosen;
    } else if (s->speed == kDisabled) {
        // The button comes back as offered, not chosen, so a choice that moved to quality stays
        // there.
        s->speed = kOffered;
    }
}

// Unlike UpdateBestCheck, this leaves the box alone when speed is chosen and the kind has the best
// mode.
void UpdateBestControl(const PaperKindEntry* kind, QualityStates* s)
{
    if (Has(kind, KIND_NO_BEST))
        DisableBest(s);
    else if (s->quality == kChosen)
        OfferBest(s);
}

void UpdateBestCheck(const PaperKindEntry* kind, QualityStates* s)
{
    if (s->speed == kChosen)
        DisableBest(s);
    else if (s->quality == kChosen && !Has(kind, KIND_NO_BEST))
        OfferBest(s);
}

int QualityOfStates(const QualityStates& s)
{
    if (s.speed == kChosen)
        return 2;
    // A box that is ticked but disabled (32) gives 1, not 3.
    if (s.quality == kChosen)
        return s.best == kChosen ? 3 : 1;
    return 0;
}

int SheetCount(int pageCount, bool allPages, int typedFirst, int typedLast, int copies)
{
    int total = pageCount;
    if (!allPages) {
        int last = typedLast;
        if (last < 1 || last > pageCount - 1)
            last = pageCount;
        int first = typedFirst < 1 ? 1 : typedFirst;
        if (first >= pageCount)
            first = last;
        total = typedLast > pageCount ? 1 : typedLast - first + 1;
    }
    // A last page typed before the first ends here: pages 5 to 3 of 10 give a total of -1, so the
    // result is 0.
    if (copies < 1 || copies > 99 || total < 1)
        return 0;
    // Pages 3 to 5 of 10 with 2 copies: total is 5 - 3 + 1 = 3, so 6 sheets.
    return total * copies;
}

bool IsPageRangeInDocument(int pageCount, int first, int last)
{
    return first >= 1 && first <= last && last <= pageCount;
}
