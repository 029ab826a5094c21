// A photo's correction settings: the record the photo list keeps per photo and the print-time
// correction reads.
#pragma once

// The photo's correction settings, in the order the correction code reads them.
struct PhotoCorrection {
    int kind = 0;       // 0 automatic, 1 automatic with a scene mode, 2 the camera's data
    int option = 0;     // the correction dialog's option check box
    int enhance = 0;    // 1: the correction is strengthened
    int brightness = 0; // -2 to 2
    int sceneMode = 0;  // 0 to 2, used with kind 1
};

constexpr int CORRECTION_AUTO = 0;
constexpr int CORRECTION_SCENE = 1;
constexpr int CORRECTION_PRINTMATCHING = 2;
