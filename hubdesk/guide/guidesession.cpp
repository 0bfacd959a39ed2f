/*
 * Forwards the session's calls to the one Guide that Form5 points to, and does nothing while that
 * pointer is null.
 */
#include "guidesession.h"

#include "guide.h"

namespace hubdesk {

void BuildGuide()
{
    if (Form5)
        Form5->BuildGuideTree();
}

void ToggleGuide()
{
    if (Form5)
        Form5->ToggleGuide();
}

void AddBrowserPageToWizard()
{
    if (Form5)
        Form5->AddBrowserPage(0);
}

void CloseGuideUnlessLocked()
{
    if (Form5 && !Form5->Locked())
        Form5->close();
}

void CloseGuide()
{
    if (Form5 && Form5->isVisible())
        Form5->close();
}

void FreeGuide()
{
    if (!Form5)
        return;
    TForm5* guide = Form5;
    // Cleared before the close, so code that runs during it finds no Guide.
    Form5 = nullptr;
    guide->close();
    delete guide;
}

} // namespace hubdesk
