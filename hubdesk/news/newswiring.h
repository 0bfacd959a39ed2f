#pragma once
// How the sign-on reaches the news: one call.
namespace hubdesk {

class TForm1;

// At sign-on, once the Guide exists: the news hooks to the main window, the Guide and the
// local listeners, and the Guide's news sources.
void CreateNewsAndTicker(TForm1* mainWindow);

} // namespace hubdesk
