// The sources of our manager. A source fills a queue of whole images (a file source from its
// manifest, a SANE source from a finished scan) and the shared part serves them strip by strip
// with the scripted behaviours a test may ask for.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "photos/TwainTypes.h"

// What a source tells the program: a source message posted to the program's window.
using SourcePost = std::function<void(TW_UINT16 message)>;

// How one image behaves on its way (all off for a real scan).
struct ImageScript {
    uint32_t preferred = 65536; // DAT_SETUPMEMXFER Preferred
    bool emptyLast = false;     // data ends with SUCCESS, then an empty XFERDONE block
    int cancelAt = 0;           // strip number (from 1) answered with TWRC_CANCEL
    int failAt = 0;             // strip number answered with TWRC_FAILURE
    bool failInfo = false;
    bool failLayout = false;
    bool failSetup = false; // the second memory setup of the image fails
    bool failUnits = false;
    uint16_t units = TWUN_INCHES;
    int batch = 1; // images of one batch follow one XFERREADY
};

struct QueuedImage {
    TW_IMAGEINFO info{};
    TW_IMAGELAYOUT layout{};
    uint32_t bytesPerRow = 0;
    uint32_t rows = 0;
    std::vector<uint8_t> data; // rows x bytesPerRow
    ImageScript script;
};

TW_FIX32 ToFix32(double value);
uint16_t SaneLikeCondition(int status);

class TwainSource
{
  public:
    virtual ~TwainSource() = default;
    TW_IDENTITY identity{};

    virtual bool Open(uint16_t* condition) = 0;
    virtual void Close() = 0;
    // Shows the source's dialog, or starts at once; posts XFERREADY when images wait.
    virtual bool Enable(const TW_USERINTERFACE& ui, SourcePost post, uint16_t* condition) = 0;
    virtual void Disable() = 0;

    // Capabilities: the transfer count and mechanism are kept; the unit is read.
    virtual uint16_t SetCapability(const TW_CAPABILITY& cap, uint16_t* condition);
    virtual uint16_t GetCapability(uint16_t msg, TW_CAPABILITY& cap, uint16_t* condition);

    uint16_t ImageInfo(TW_IMAGEINFO& info, uint16_t* condition);
    uint16_t ImageLayout(TW_IMAGELAYOUT& layout, uint16_t* condition);
    uint16_t SetupMemory(TW_SETUPMEMXFER& setup, uint16_t* condition);
    uint16_t ReadStrip(TW_IMAGEMEMXFER& xfer, uint16_t* condition);
    // Ends the current image; the images left in its batch.
    int EndTransfer();
    // Drops the rest of the batch.
    void Reset();
    // After a batch is done: the next batch's XFERREADY, or the request to close.
    void AnnounceNext();
    bool HasImages() const;

  protected:
    // Called when the last batch is done and no images wait (a dialog may stay up).
    virtual void OnQueueEmpty();
    void Queue(std::vector<QueuedImage> images);

    SourcePost post_;
    uint16_t xferMech_ = TWSX_NATIVE;
    int32_t xferCount_ = -1;
    mutable std::mutex mutex_;
    std::vector<QueuedImage> images_;
    size_t current_ = 0;
    uint64_t served_ = 0; // bytes of the current image served
    int strip_ = 0;       // strips of the current image served
    int setups_ = 0;      // memory setups of the current image
    bool doneSent_ = false;
};

// The sources on offer: the file source when a manifest is named, and one per SANE device.
std::vector<std::unique_ptr<TwainSource>> MakeFileSources(const char* manifest);
std::vector<std::unique_ptr<TwainSource>> MakeSaneSources();
