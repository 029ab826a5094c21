// The file printer's pictures: each joined picture of a document is encoded as a JPEG on a pool
// of workers while the document is still being drawn, and stands in the document as a small
// placeholder image until the document is written; there each placeholder's image object gets
// the picture's encoded stream as it is, never decoded and encoded again.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QImage>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace printerinternal
{

// The quality and chroma subsampling (2 x 2) the pictures were encoded with when the PDF
// engine encoded them itself, so a page keeps its size and its look.
constexpr int kPdfPictureQuality = 94;

// Rows of B, G, R pixels (three bytes a pixel, or four with a fourth byte that is ignored),
// top-down, `stride` bytes apart, in memory that `owner` keeps.
struct PictureRows {
    std::shared_ptr<const void> owner;
    const uint8_t* base = nullptr;
    size_t stride = 0;
    int32_t width = 0;
    int32_t height = 0;
    int bytesPerPixel = 3;
};

// The rows as a baseline JPEG as the PDF engine would have made it (quality 94, 4:2:0 YCbCr);
// false when the library fails or there is no memory. When `rows` holds the only reference to
// their owner, the whole huge pages of the rows already encoded go back to the system as the
// encoding goes on (they read as zeros after).
bool EncodePictureJpeg(const PictureRows& rows, std::vector<uint8_t>* out);

// The pictures of one document. Add hands rows to the pool and answers the placeholder to draw
// in their place; Write takes the engine's finished PDF with the placeholders and writes it with
// the encoded pictures in their place. Dropping the set drops the encodes not yet started.
class PdfPictures
{
  public:
    PdfPictures();
    ~PdfPictures();
    PdfPictures(const PdfPictures&) = delete;
    PdfPictures& operator=(const PdfPictures&) = delete;

    // The image to draw in the rows' place (drawn whole into the rectangle the rows would have
    // filled); a null image when the pictures cannot take more (the caller draws the rows).
    QImage Add(PictureRows rows);
    int Count() const { return static_cast<int>(pictures_.size()); }

    // Writes `pdf` with every placeholder's image replaced by its picture's JPEG stream through
    // `write` (false from it: the write failed). False with the reason when a picture could not
    // be encoded, the PDF could not be read back or a write failed.
    bool Write(const QByteArray& pdf, const std::function<bool(const char*, size_t)>& write,
               std::string* reason);

    struct Picture;

  private:
    std::vector<std::shared_ptr<Picture>> pictures_;
};

// Where the PDF engine writes one document of the file printer: into memory while the
// document's pictures are encoded aside, the file getting the whole document with its pictures
// in place when it ends; straight into the file when the engine encodes the pictures itself.
class PdfOutput
{
  public:
    explicit PdfOutput(QIODevice* file);
    ~PdfOutput();
    QIODevice* Device() const { return device_; }
    // Null when the engine encodes the pictures itself.
    PdfPictures* Pictures() const { return pictures_.get(); }
    // After the engine has ended the document: the document into the file. False with the
    // reason when it could not be made; a failed write leaves its error with the file.
    bool Finish(std::string* reason);

  private:
    QIODevice* file_;
    QIODevice* device_;
    QByteArray pdf_;
    std::unique_ptr<QIODevice> buffer_;
    std::unique_ptr<PdfPictures> pictures_;
};

// Whether the file printer's documents hand their pictures to the pool (see
// SetFilePrinterEncodesPictures).
bool FilePrinterEncodesPictures();

} // namespace printerinternal
