// The window helper of the drawing helpers, in a file of its own so that only its users link
// the window host.
#include "common/DrawHelpers.h"
#include "platform/WindowHost.h"

void MoveWindowToClientSize(WindowHost* host, int left, int top, int width, int height)
{
    if (!host) {
        return;
    }
    host->Move(left, top);
    host->SetClientSize(width, height);
}
