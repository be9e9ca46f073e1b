// Without a window system the document dialogs are always cancelled.
#if !defined(_WIN32)
#include "host/model/DocumentDialogs.h"

bool PlatformChooseDocumentFile(const DocumentFileDialog&, char*, size_t)
{
    return false;
}
#endif
