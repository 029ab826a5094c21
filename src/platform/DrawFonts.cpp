// Font set-up: the GUI application for fonts, explicit registration of the installed font
// files, the face table of our data files, and fonts resolved from font requests.
#include "platform/DrawFonts.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/CodePage.h"
#include "platform/DrawQt.h"

namespace
{

// Installed fonts registered by file, so that the families below exist whatever fontconfig
// would have guessed.
const char* const kFontFiles[] = {
    "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
    "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf",
    "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf",
    "/usr/share/fonts/opentype/ipafont-mincho/ipamp.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-BoldOblique.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Italic.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSerif-BoldItalic.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Oblique.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-BoldOblique.ttf",
};

const char* const kDefaultFamily = "DejaVu Sans";
const char* const kJapaneseFallback = "IPAGothic";

struct FaceEntry {
    const char* face;
    const char* family;
};

// Faces named by our layout files, ui.def and the configuration, and the family each draws
// with. Compared without regard to ASCII case.
const FaceEntry kFaceTable[] = {
    // The proportional Japanese Gothic and Mincho faces that layout captions name.
    {"\xEF\xBC\xAD\xEF\xBC\xB3 \xEF\xBC\xB0\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF",
     "IPAPGothic"},
    {"\xEF\xBC\xAD\xEF\xBC\xB3 \xEF\xBC\xB0\xE6\x98\x8E\xE6\x9C\x9D", "IPAPMincho"},
    {"IPAGothic", "IPAGothic"},
    {"IPAPGothic", "IPAPGothic"},
    {"IPAMincho", "IPAMincho"},
    {"IPAPMincho", "IPAPMincho"},
    {"Gothic", "IPAGothic"},
    {"Mincho", "IPAMincho"},
    {"Arial", "DejaVu Sans"},
    {"Helvetica", "DejaVu Sans"},
    {"DejaVu Sans", "DejaVu Sans"},
    {"Times New Roman", "DejaVu Serif"},
    {"Times", "DejaVu Serif"},
    {"Roman", "DejaVu Serif"},
    {"DejaVu Serif", "DejaVu Serif"},
    {"Courier New", "DejaVu Sans Mono"},
    {"Courier", "DejaVu Sans Mono"},
    {"FixedSys", "DejaVu Sans Mono"},
    {"DejaVu Sans Mono", "DejaVu Sans Mono"},
};

bool EqualNoCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        char ca = *a, cb = *b;
        if (ca >= 'a' && ca <= 'z')
            ca = static_cast<char>(ca - 'a' + 'A');
        if (cb >= 'a' && cb <= 'z')
            cb = static_cast<char>(cb - 'a' + 'A');
        if (ca != cb)
            return false;
    }
    return *a == *b;
}

std::once_flag gFontsOnce;

void RegisterFontFiles()
{
    std::call_once(gFontsOnce, [] {
        for (const char* file : kFontFiles)
            QFontDatabase::addApplicationFont(QString::fromUtf8(file));
    });
}

// Cell height (ascent + descent) per pixel of em size, per family.
double CellPerEm(const QFont& font)
{
    static std::mutex lock;
    static QHash<QString, double> cache;
    const QString key = font.family() + QLatin1Char('/') + QString::number(font.weight()) +
                        (font.italic() ? QLatin1String("/i") : QLatin1String("/n"));
    {
        std::lock_guard<std::mutex> guard(lock);
        auto it = cache.constFind(key);
        if (it != cache.constEnd())
            return it.value();
    }
    QFont probe(font);
    probe.setPixelSize(200);
    QFontMetricsF metrics(probe);
    double ratio = (metrics.ascent() + metrics.descent()) / 200.0;
    if (!(ratio > 0.1 && ratio < 10.0))
        ratio = 1.0;
    std::lock_guard<std::mutex> guard(lock);
    cache.insert(key, ratio);
    return ratio;
}

} // namespace

void EnsureGuiApplication()
{
    if (QGuiApplication::instance() == nullptr) {
        if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr &&
            std::getenv("WAYLAND_DISPLAY") == nullptr)
            setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "kestrova";
        static char* argv[] = {name, nullptr};
        // Lives until the process ends: destroying it during static teardown is unsafe.
        static QGuiApplication* app = new QGuiApplication(argc, argv);
        (void)app;
    }
    RegisterFontFiles();
}

std::string ResolveFaceFamily(const char* face)
{
    if (face == nullptr)
        return kDefaultFamily;
    if (*face == '@')
        ++face;
    for (const FaceEntry& entry : kFaceTable)
        if (EqualNoCase(face, entry.face))
            return entry.family;
    return kDefaultFamily;
}

QString DrawTextToQString(const char* text, size_t length)
{
    if (text == nullptr)
        return QString();
    if (GetCodePage() == CodePage::Utf8)
        return QString::fromUtf8(text, static_cast<qsizetype>(length));
    const std::string bytes(text, length);
    return QString::fromStdString(ToUtf8(bytes.c_str()));
}

bool IsVerticalFace(const FontSpec& spec)
{
    return spec.face[0] == '@';
}

namespace
{

QFont BuildDrawFont(const FontSpec& spec)
{
    char face[sizeof spec.face];
    std::memcpy(face, spec.face, sizeof face);
    face[sizeof face - 1] = '\0';
    const std::string utf8Face = GetCodePage() == CodePage::Utf8 ? std::string(face) : ToUtf8(face);
    const QString family = QString::fromStdString(ResolveFaceFamily(utf8Face.c_str()));
    QFont font(family);
    font.setFamilies(
        {family, QString::fromLatin1(kJapaneseFallback), QString::fromLatin1(kDefaultFamily)});
    font.setStyleStrategy(
        QFont::StyleStrategy(QFont::NoAntialias | QFont::NoSubpixelAntialias | QFont::PreferMatch));
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setKerning(false);
    font.setWeight(spec.weight >= 600 ? QFont::Bold : QFont::Normal);
    font.setItalic(spec.italic);
    // Heights come from definition files: keep them to a size a glyph cache can hold.
    constexpr int64_t kMaxPixels = 4000;
    int64_t pixels = 12;
    if (spec.height < 0) {
        pixels = -static_cast<int64_t>(spec.height);
    } else if (spec.height > 0) {
        pixels = static_cast<int64_t>(std::llround(spec.height / CellPerEm(font)));
    }
    pixels = pixels < 1 ? 1 : (pixels > kMaxPixels ? kMaxPixels : pixels);
    font.setPixelSize(static_cast<int>(pixels));
    return font;
}

} // namespace

namespace
{

// A resolved font with its metrics and the advances measured so far.
struct FontEntry {
    explicit FontEntry(const QFont& f) : font(f), metrics(f) {}
    QFont font;
    QFontMetrics metrics;
    QHash<QString, int> advances;
};

// Text is measured and drawn a character at a time, so resolved fonts are kept, by everything
// of the request but its escapement (which only turns the painter). Each thread keeps its own:
// copies of one font share state that Qt does not guard across threads.
FontEntry& ResolveEntry(const FontSpec& spec)
{
    EnsureGuiApplication();
    thread_local std::unordered_map<std::string, std::unique_ptr<FontEntry>> cache;
    std::string key(spec.face, strnlen(spec.face, sizeof spec.face));
    key += '\0';
    key += std::to_string(spec.height) + '/' + std::to_string(spec.weight) +
           (spec.italic ? "/i" : "/n") + (GetCodePage() == CodePage::Utf8 ? "/u" : "/s");
    auto it = cache.find(key);
    if (it != cache.end())
        return *it->second;
    if (cache.size() > 256)
        cache.clear();
    auto entry = std::make_unique<FontEntry>(BuildDrawFont(spec));
    FontEntry& ref = *entry;
    cache.emplace(std::move(key), std::move(entry));
    return ref;
}

} // namespace

QFont ResolveDrawFont(const FontSpec& spec)
{
    return ResolveEntry(spec).font;
}

SIZE MeasureDrawText(const FontSpec& spec, const QString& text)
{
    FontEntry& entry = ResolveEntry(spec);
    SIZE size;
    size.cy = entry.metrics.ascent() + entry.metrics.descent();
    if (text.isEmpty())
        return size;
    // Single characters and short words are measured again and again by layouts.
    if (text.size() <= 4) {
        auto it = entry.advances.constFind(text);
        if (it == entry.advances.constEnd()) {
            if (entry.advances.size() > 4096)
                entry.advances.clear();
            it = entry.advances.insert(text, entry.metrics.horizontalAdvance(text));
        }
        size.cx = it.value();
    } else {
        size.cx = entry.metrics.horizontalAdvance(text);
    }
    return size;
}

FontMetricsInfo DrawFontMetrics(const FontSpec& spec)
{
    const QFontMetrics& metrics = ResolveEntry(spec).metrics;
    FontMetricsInfo info;
    info.ascent = metrics.ascent();
    info.descent = metrics.descent();
    info.height = info.ascent + info.descent;
    info.averageWidth = metrics.averageCharWidth();
    return info;
}
