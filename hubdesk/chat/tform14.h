#pragma once
// The chat window: one-to-one chats and conferences (and, through ChatHooks, chat rooms). Its
// key, kept in the hint, decides its role: a buddy's name, the own "Conference*", or a host's
// name followed by "*" for a guest. See chatwindows.h for how the client reaches it.
#include "richedit.h"

#include <QByteArray>
#include <QHash>
#include <QMainWindow>
#include <QPixmap>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QAbstractItemModel;
class QListWidget;
class QMenu;
class QPushButton;
class QTimer;
class QToolButton;

namespace hubdesk {

// The save dialog's seam: the path chosen, or empty when cancelled. initial is the name the
// dialog starts with.
using ChatSaveDialog = std::function<QString(QWidget* parent, const QString& initial)>;
ChatSaveDialog SetChatSaveDialog(ChatSaveDialog dialog);
// The colour dialog's seam: an invalid colour when cancelled.
using ChatColorDialog = std::function<QColor(QWidget* parent, const QColor& initial)>;
ChatColorDialog SetChatColorDialog(ChatColorDialog dialog);

// The transcript keeps at most this many paragraphs; the oldest go first.
inline constexpr int TranscriptMaxBlocks = 3000;
// How many go at once when it is full: taking the first paragraph away lays the whole shown
// transcript out again, which for every new line would make a busy room crawl.
inline constexpr int TranscriptTrimBlocks = 300;

// The persons list holds at most this many names; past it a newcomer is not listed, so a chat
// server or a conference host cannot make it grow without end.
inline constexpr int PersonsMax = 1000;

// The texts of a list widget looked up by a key made of each text, kept in step with the list
// however it changes (insert, take, clear), so a lookup costs the same in a long list as in a
// short one.
class ListIndex : public QObject {
public:
    ListIndex(QListWidget* list, std::function<QString(const QString& text)> key);
    // A text of the list whose key is key; empty when none.
    QString find(const QString& key) const;
    bool contains(const QString& key) const { return m_texts.contains(key); }

private:
    QString textAt(int row) const;
    void add(int first, int last);
    void rebuild();

    QAbstractItemModel* m_model;
    std::function<QString(const QString&)> m_key;
    QHash<QString, QStringList> m_texts;
};

// The font sizes of the size box.
inline constexpr int ChatFontSizes[] = {6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

// The formatting bar's pictures (assets/images/chatbar.png), in the strip's order.
enum class ChatBarPicture { FontColor, NormalFont, Bold, Italic, Underline, Expressions, SecureChat, RepeatLastText };
inline constexpr int ChatBarCell = 16;
// Where the "Font Color" picture shows the chosen colour.
inline constexpr QRect ChatBarColorBar{2, 12, 12, 3};

class TForm14 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm14(QWidget* parent = nullptr);
    ~TForm14() override;

    // --- fields ---
    // The window key (the form's Hint); never shown.
    QString Key() const { return m_key; }
    void SetKey(const QString& key) { m_key = key; }
    // A chat room's window, live or not: only the chat-room starter makes one, never the text
    // a window opens with.
    bool IsRoom() const { return RoomRole; }
    bool RoomRole = false;
    QByteArray StartText;
    bool Sending = false;
    // Closed: the rest of a send under way skips the window.
    bool Closed = false;
    int TranslationIndex = 0;
    bool FlashState = false;
    bool RoomMode = false;
    QString RoomName, RoomServer, RoomPort, Channel, Nick, BaseNick;
    QString LogFile;
    QByteArray LastSentRtf;
    quint8 FontSize = 11;
    bool UpdatingToolbar = false;
    // Buddies invited from this window; the host takes a join only from them.
    QSet<QString> Invited;

    // --- controls ---
    platform::RichEdit* Memo2 = nullptr; // transcript
    platform::RichEdit* memo3 = nullptr; // input box
    QPushButton* Button1 = nullptr;      // "&Send"
    QFrame* ListPanel = nullptr;
    QLabel* Panel2 = nullptr;            // "Persons (0)"
    QListWidget* ListBox1 = nullptr;     // persons, sorted
    QFrame* Panel1 = nullptr;
    QToolButton* SpeedButton10 = nullptr; // "Whisper"
    QFrame* Panel5 = nullptr;             // toolbar
    QToolButton* SpeedButton1 = nullptr;  // "Font Color"
    QToolButton* SpeedButton3 = nullptr;  // "Normal Font"
    QComboBox* ComboBox1 = nullptr;       // "Font Size"
    QToolButton* SpeedButton5 = nullptr;  // "Bold"
    QToolButton* SpeedButton6 = nullptr;  // "Italic"
    QToolButton* SpeedButton7 = nullptr;  // "Underline"
    QToolButton* SpeedButton2 = nullptr;  // "Expressions"
    QToolButton* SpeedButton9 = nullptr;  // "Secure Chat"
    QToolButton* SpeedButton8 = nullptr;  // "Repeat Last Text"
    QFrame* Panel10 = nullptr;            // translation banner
    QLabel* Panel10Caption = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* StatusPanels[3] = {nullptr, nullptr, nullptr};
    QTimer* Timer1 = nullptr; // flashing
    QTimer* Timer2 = nullptr; // blinks Image1 while sending
    QMenu* FileMenu = nullptr;
    QMenu* EditMenu = nullptr;
    QMenu* OptionsMenu = nullptr;
    QMenu* InviteMenu = nullptr;
    QMenu* RoomsMenu = nullptr;
    QMenu* TranslationMenu = nullptr;
    QAction* Save1 = nullptr;
    QAction* SaveAs1 = nullptr;
    QAction* Clear1 = nullptr;
    QAction* Exit1 = nullptr;
    QAction* Cut1 = nullptr;
    QAction* Copy1 = nullptr;
    QAction* Paste1 = nullptr;
    QAction* Sound1 = nullptr;
    QAction* AlwaysOnTop1 = nullptr;
    QAction* RepeatText1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Cut2 = nullptr;
    QAction* Copy2 = nullptr;
    QAction* Paste2 = nullptr;

    // --- the window's steps ---
    void FormShow();
    // The persons list: whether it holds a name (ignoring case), its names in order.
    bool HoldsPerson(const QString& name) const;
    QStringList Persons() const;
    // Adds the name in its sorted place; false when the list is full (PersonsMax) and the name
    // is not listed.
    bool AddPersonEntry(const QString& name);
    bool PersonsFull() const;
    void RemovePersonEntry(const QString& name);
    void UpdatePersonsCount();
    // The conference host's Invite menu: the names it offers.
    QStringList InviteNames() const;
    void InviteMenuClick(QAction* item);
    void SendMemberList(const QString& name);
    void ShowOfflineNotice(const QString& name);
    void ShowClosedNotice(const QString& name);
    void StartFlashing();
    void StopFlashing();
    void Timer1Timer();
    void SetChatFontSize(int size);
    // Makes room in a full transcript for the next texts (see TranscriptTrimBlocks).
    void TrimTranscript();
    void SetStatusText(const QString& text);
    QString StatusText() const;

    // Send and the translation menu (sendtext.cpp).
    void Button1Click();
    void SendDone();
    void BuildTranslationMenu();
    void TranslationMenuClick(QAction* item);
    QList<QAction*> TranslationEntries() const;
    QString TranslationCode(int index) const;

    // Menus and toolbar.
    void Save1Click();
    void SaveAs1Click();
    void Clear1Click();
    void Sound1Click();
    void RepeatText1Click();
    void SaveLog();
    void UpdatePasteItems();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateComponents();
    void CreateMenus();
    void memo3Change();
    void memo3SelectionChange();
    void Memo2SelectionChange();
    void applyFormat(const std::function<void(QTextCharFormat&)>& change, bool selectionOnly);
    void SpeedButton1Click();
    void ShowFontColor();
    void SpeedButton3Click();
    void ComboBox1Change();
    void StyleButtonClick(QToolButton* button);
    void CopyClick();
    void saveTo(const QString& path);

    bool m_shown = false;
    QString m_key;
    ListIndex* m_persons = nullptr; // ListBox1 by name, ignoring case
    QColor m_fontColor = Qt::black;
    QPixmap m_barPictures;
};

} // namespace hubdesk
