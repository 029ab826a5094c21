// Plan, tuning and scene presets of the automatic photo correction: the defaults, the scene
// types that rewrite the plan and tuning, and the sub-scene presets.
#include "filters/UCF_CLV.h"
#include "filters/UCF_CLVTables.h"

#include <cstring>

namespace
{

// Fills and rewrites the plan words, tuning constants and working curves that a correction starts
// from. SetDefaultParams copies the default tables into plan and tuning and, if a block is given,
// into its copies too. ApplySceneType clears values whose plan word is not 255, lets the scene row
// rewrite the plan, and then derives tuning from the rewritten words. ApplySubScene patches single
// fields for the preset in plan word 3. Where both are used it has to come second, since
// ApplySceneType resets the knots and would overwrite tuning that a preset has set.
void SetKnots5(UCCorrectionCurves* c, bool pre)
{
    static const int kKnots[5] = {0, 64, 128, 192, 255};
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 5; ++i) {
            (pre ? c->preX : c->postX)[j][i] = kKnots[i];
            (pre ? c->preY : c->postY)[j][i] = kKnots[i];
        }
    (pre ? c->preCount : c->postCount) = 5;
}

void SetSkinTarget(UCCorrectionTuning* t, int r, int g, int b)
{
    t->w[16] = r;
    t->w[17] = g;
    t->w[18] = b;
}

} // namespace

// Plan and tuning must not be null, but block may be. Block fields not assigned here keep what
// they held.
void UCF_CLV::SetDefaultParams(UCCorrectionPlan* plan, UCCorrectionTuning* tuning,
                               UCCorrectionBlock* block)
{
    std::memcpy(plan->w, kClvDefaultPlan, sizeof(plan->w));
    std::memcpy(tuning->w, kClvDefaultTuning, sizeof(tuning->w));
    if (!block)
        return;
    std::memcpy(block->plan, plan->w, sizeof(block->plan));
    std::memcpy(block->tuning, tuning->w, sizeof(block->tuning));
    block->userCurves = 0;
    block->memColorFlag = 0;
    block->writeBack = 0;
    block->sharpRadius = 12;
    block->kernelSelect = 1;
    block->editFlag = 1;
}

// The resets test the plan words as they come in, before the scene row replaces words 4 to 13. A
// value kept through 255 therefore survives even if the row then changes its word.
void UCF_CLV::ApplySceneType(UCCorrectionCurves* c, UCCorrectionPlan* plan,
                             UCCorrectionTuning* tuning)
{
    int32_t* p = plan->w;
    int32_t* t = tuning->w;
    // 1: reset the values of every step that is not kept.
    if (p[4] != 255) {
        c->black = 0;
        c->white = 255;
        c->gain = 255;
        c->offset = 0;
        c->contrast = 0;
    }
    if (p[5] != 255)
        c->brightness = c->toneMaster = 0;
    if (p[6] != 255)
        for (int i = 0; i < 3; ++i)
            c->balance[i] = c->tone[i] = 0;
    if (p[7] != 255)
        for (int& v : c->saturation)
            v = 0;
    if (p[8] != 255)
        c->sharpAmount = c->sharpThreshold = 0;
    if (p[10] != 255)
        std::memset(c->green, 0, sizeof(c->green));
    if (p[11] != 255)
        std::memset(c->sky, 0, sizeof(c->sky));
    if (p[12] != 255)
        std::memset(c->skin, 0, sizeof(c->skin));
    // 2
    SetKnots5(c, true);
    SetKnots5(c, false);
    // 3
    if (p[1] != 255)
        p[13] = p[14] = 0;
    // 4: the scene type.
    if (p[1] >= 0 && p[1] < kClvSceneTypes) {
        // The row elements are int8_t and cannot hold 255, so a scene can choose a step's strength
        // but cannot ask for its old values to be kept.
        const int8_t* row = kClvSceneTable[p[1]];
        for (int i = 0; i < 10; ++i)
            if (row[i] >= 0)
                p[4 + i] = row[i];
        if (p[1] == 10) {
            // The strength is limited to 0 to 10: 7 adds 14 to the red saturation, 15 adds 20. The
            // sum builds on the old value if word 7 was 255 on entry, otherwise on 0.
            const int s = p[2] < 0 ? 0 : p[2] > 10 ? 10 : p[2];
            c->saturation[1] += 2 * s;
        }
    }
    // 5, 6: levels.
    if (p[4] != 255)
        t[30] = 100;
    switch (p[4]) {
    case 0:
    case 1:
    case 6:
    case 7:
        t[0] = 0, t[1] = 255, t[5] = 0;
        break;
    case 2:
    case 3:
    case 4:
    case 5:
        // Words 2, 3, 4 and 5 give 2, 4, 8 and 16.
        t[0] = 0, t[1] = 255, t[5] = 2 << (p[4] - 2);
        break;
    case 255:
        t[0] = 0, t[1] = 255;
        break;
    default:
        break;
    }
    // 7: brightness target.
    if (p[5] >= 0 && p[5] <= 5) {
        static const int kSubject[6] = {128, 86, 102, 128, 153, 86};
        t[4] = kSubject[p[5]];
        // This has to follow the levels step, which sets 100, or the 70 of word 5 would be lost.
        t[30] = p[5] == 5 ? 70 : 100;
    }
    // 8: colour-balance gain.
    if (p[6] >= 0 && p[6] <= 5) {
        static const int kGain[6] = {0, 4, 2, 4, 6, 4};
        t[6] = kGain[p[6]];
    }
    // 9: saturation target.
    if (p[7] >= 0 && p[7] <= 5) {
        static const int kSat[6] = {0, 96, 112, 128, 144, 160};
        t[27] = kSat[p[7]];
    }
    // 10: sharpening edge constant.
    if (p[8] == 0 || p[8] == 10) {
        // Words 6 to 9 match neither branch and leave t[28] as it was.
        t[28] = 0;
    } else if (p[8] >= 1 && p[8] <= 5) {
        static const int kEdge[6] = {0, 75, 150, 300, 400, 600};
        t[28] = kEdge[p[8]];
    }
    // 11: second targets.
    if (p[10] == 4)
        t[8] = 0, t[9] = 128, t[10] = 0;
    if (p[11] == 4)
        t[12] = 0, t[13] = 32, t[14] = 128;
    if (p[12] == 4)
        SetSkinTarget(tuning, 243, 222, 218);
    if (p[13] == 4)
        t[20] = 192, t[21] = 0, t[22] = 4;
    // Word 14 can be 4 here only if word 1 is 255: otherwise step 3 has cleared it, and the scene
    // row ends at word 13.
    if (p[14] == 4)
        t[24] = 16, t[25] = -32, t[26] = 0;
}

// Each preset writes only the fields it names, so the others keep their earlier values. A number
// without a case changes nothing except through the sharpening check at the end.
void UCF_CLV::ApplySubScene(UCCorrectionCurves* c, UCCorrectionPlan* plan,
                            UCCorrectionTuning* tuning)
{
    int32_t* p = plan->w;
    int32_t* t = tuning->w;
    auto levels = [&](int t0, int t1, int t4, int t5, int t6, int t27, int t28) {
        t[0] = t0, t[1] = t1, t[4] = t4, t[5] = t5, t[6] = t6, t[27] = t27, t[28] = t28;
    };
    switch (p[3]) {
    case 1:
        p[12] = 2;
        SetSkinTarget(tuning, 230, 172, 172);
        break;
    case 2:
        p[12] = 4;
        SetSkinTarget(tuning, 243, 222, 218);
        break;
    case 3:
        p[10] = 2;
        t[8] = 0, t[9] = 192, t[10] = 20;
        break;
    case 4:
        p[11] = 2;
        t[12] = 0, t[13] = 32, t[14] = 128;
        break;
    case 5:
        p[13] = 2;
        break;
    case 6:
        p[13] = 4;
        t[20] = 192, t[21] = 0, t[22] = 4;
        break;
    case 7:
        c->balance[0] = 0, c->balance[1] = -4, c->balance[2] = 0;
        break;
    case 8:
        c->balance[2] = 10;
        break;
    case 9:
        c->balance[0] = 10, c->balance[2] = -30;
        break;
    case 10:
        c->balance[0] = 30, c->balance[2] = -10;
        break;
    case 11:
        c->balance[0] = -10, c->balance[2] = 30;
        break;
    case 12:
        c->balance[0] = 20, c->balance[1] = -20;
        break;
    case 50:
        // Word 5 becomes 5, but t[4] is written directly as 128; the value 86 that ApplySceneType
        // pairs with this word is not looked up again.
        p[4] = 2, p[5] = 5, p[6] = 3, p[7] = 2, p[8] = 2, p[12] = 2;
        levels(0, 255, 128, 2, 4, 96, 75);
        SetSkinTarget(tuning, 230, 172, 172);
        break;
    case 51:
    case 52:
        p[4] = 2, p[6] = 3, p[7] = 2, p[8] = 2, p[12] = 2;
        SetSkinTarget(tuning, 230, 172, 172);
        // Preset 51 raises blue, 52 raises red.
        c->balance[p[3] == 51 ? 2 : 0] = 10;
        break;
    case 53:
        p[4] = 2, p[6] = 3, p[7] = 2, p[8] = 4;
        levels(0, 255, 115, -5, 4, 96, 200);
        break;
    case 54:
        p[4] = 1, p[6] = 3, p[7] = 2, p[8] = 2;
        levels(0, 255, 128, -10, 4, 96, 75);
        break;
    case 500:
        p[0] = 0;
        break;
    case 501:
        p[0] = 0;
        c->tone[0] = 20, c->tone[1] = 0, c->tone[2] = -25;
        break;
    case 502:
        c->contrast = 16;
        break;
    case 503:
    case 504:
    case 505:
    case 506: {
        static const int kBright[4] = {15, 30, -15, -30};
        c->brightness = kBright[p[3] - 503];
        break;
    }
    case 507:
        for (int& v : c->saturation)
            v = 20;
        break;
    case 508:
        c->sharpAmount = 30;
        break;
    case 509:
        // With 255 a later ApplySceneType leaves the skin values alone; any other word would make
        // it clear them.
        p[12] = 255;
        c->skin[1] = 10, c->skin[2] = -5, c->skin[3] = 0;
        break;
    case 520:
        t[27] = 160, t[28] = 200;
        break;
    case 521:
    case 522:
    case 523:
    case 524: {
        static const int kSubject[4] = {128, 115, 90, 77};
        t[4] = kSubject[p[3] - 521];
        break;
    }
    case 525:
        levels(0, 255, 90, 5, 4, 160, 200);
        break;
    case 526:
        levels(0, 255, 115, -5, 4, 96, 75);
        break;
    case 961:
        for (int j = 1; j < 4; ++j) {
            // Falling knots invert red, green and blue: 0 becomes 255, 128 stays and 255 becomes
            // 0.
            c->preX[j][0] = 0, c->preY[j][0] = 255;
            c->preX[j][1] = 128, c->preY[j][1] = 128;
            c->preX[j][2] = 255, c->preY[j][2] = 0;
        }
        c->preCount = 3;
        p[4] = 30;
        break;
    default:
        break;
    }
    // Checked after the switch so that word 8 wins over the preset: with 10 there, the amount of
    // 30 from preset 508 ends as 0.
    if (p[8] == 10) {
        t[28] = 0;
        c->sharpAmount = c->sharpThreshold = 0;
    }
}
