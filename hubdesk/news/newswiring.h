#pragma once
// How the sign-on reaches the news, the ticker and the search bar: one call each.
namespace hubdesk {

class TForm1;

// At sign-on, once the Guide exists: the news hooks to the main window, the Guide and the
// local listeners, the Guide's news sources, and the ticker on the main window's paint box.
void CreateNewsAndTicker(TForm1* mainWindow);

} // namespace hubdesk
