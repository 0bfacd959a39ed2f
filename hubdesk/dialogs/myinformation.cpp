// The "My Information" page of the Properties dialog: changing the service account's e-mail,
// phone and password through /modify.asp.
#include "setup.h"

#include "session/login.h"
#include "session/mainwindowview.h"
#include "session/servicerequests.h"
#include "session/sessionstate.h"

#include "folders.h"
#include "inifile.h"
#include "messagebox.h"
#include "scramble.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace hubdesk {

namespace {

const QString kCaption = QStringLiteral("Orvik Properties");
const QString kUnable = QStringLiteral("\rUnable to access your account information. Please try again later.");
const QString kUpdated = QStringLiteral("\rYour account information was successfully updated.");

// The bytes that would end a value or change its meaning in the query; the GET encodes the rest.
QString encodeValue(const QString& value)
{
    // Going character by character means that the percent signs put in are not encoded again:
    // "5%&a" becomes "5%25%26a".
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '%': out += QStringLiteral("%25"); break;
        case '&': out += QStringLiteral("%26"); break;
        case '=': out += QStringLiteral("%3D"); break;
        case '+': out += QStringLiteral("%2B"); break;
        default: out += c;
        }
    }
    return out;
}

void box(QWidget* parent, const QString& text, platform::BoxKind kind)
{
    platform::MessageBox(text, kCaption, kind, platform::BoxButtons::Ok, parent);
}

void paintField(QWidget* field, bool enabled)
{
    // Starts from the field's own palette so that only the background changes: white when it can
    // be edited, the button colour when it is locked.
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, enabled ? QColor(Qt::white)
                                             : QApplication::palette().color(QPalette::Button));
    field->setPalette(palette);
}

} // namespace

QString ModifyAccountUrl(const ModifyAccountValues& v)
{
    // userid and password name the account as it is logged in now, and the mod_ values are what it
    // shall become. Values are trimmed before they are encoded, so blanks at their ends never
    // reach the service. Both passwords travel in encoded form, so ScrambledNewPassword must be
    // filled before this is called.
    return QStringLiteral("http://") + v.RegsServer.trimmed()
           + QStringLiteral("/modify.asp?userid=") + encodeValue(v.LoginName.trimmed())
           + QStringLiteral("&password=") + encodeValue(v.LoginPassword.trimmed())
           + QStringLiteral("&mod_userid=") + encodeValue(v.UserId.trimmed())
           + QStringLiteral("&mod_useremail=") + encodeValue(v.Email.trimmed())
           + QStringLiteral("&mod_userphone=") + encodeValue(v.Phone.trimmed())
           + QStringLiteral("&mod_userpassword=") + encodeValue(v.ScrambledNewPassword.trimmed())
           + QStringLiteral("&mod_publickey=") + encodeValue(v.Partner.trimmed());
}

QString ModifyAccountReplyPath()
{
    // Execute downloads to this path and OnTerminate reads it. Execute also deletes old replies by
    // the literal file name, so a new name must be changed in both places.
    return orvik::JoinPath(orvik::GetExeDir(), QStringLiteral("Response.txt"));
}

bool SaveMyInformation(const ModifyAccountValues& v, QString* failedFile)
{
    // The service holds the new password now: the session follows it even if a file fails.
    LoginPassword = v.ScrambledNewPassword;
    orvik::IniFile hubdesk(HubdeskIni);
    // The files are written one after the other and the first failure ends the saving. If user.dat
    // fails, hubdesk.ini already has the new e-mail and phone; failedFile, which may be null,
    // names the file that failed.
    if (!hubdesk.writeEntries({{"MAIN", "userEmail", v.Email},
                               {"MAIN", "userPublicKey", v.Partner},
                               {"MAIN", "userPhoneNumber", v.Phone}})) {
        if (failedFile)
            *failedFile = hubdesk.fileName();
        return false;
    }
    orvik::IniFile user(ProfileFolderOf(v.UserId.trimmed()) + QStringLiteral("user.dat"));
    if (!user.writeString("user", "password", v.ScrambledNewPassword)) {
        if (failedFile)
            *failedFile = user.fileName();
        return false;
    }
    return true;
}

QWidget* TSetup::buildMyInformationPage()
{
    auto* page = new QWidget;
    auto* group = new QGroupBox(QStringLiteral("To modify your existing account, first type your password below:"));
    auto* form = new QFormLayout(group);
    Edit8 = new QLineEdit;
    Edit6 = new QLineEdit;
    Edit7 = new QLineEdit;
    Edit14 = new QLineEdit;
    Edit12 = new QLineEdit;
    Edit13 = new QLineEdit;
    for (QLineEdit* e : {Edit8, Edit12, Edit13}) {
        e->setMaxLength(15);
        e->setEchoMode(QLineEdit::Password);
    }
    // Literals kept and blanks for empty places: the request and hubdesk.ini carry this text.
    Edit14->setInputMask(QStringLiteral("(999) 000-0000; "));
    // The User ID is only shown; setInformationUnlocked leaves this field and Edit8 alone.
    Edit6->setEnabled(false);
    paintField(Edit6, false);
    form->addRow(QStringLiteral("Current Password:"), Edit8);
    form->addRow(QStringLiteral("User ID:"), Edit6);
    form->addRow(QStringLiteral("E-mail:"), Edit7);
    form->addRow(QStringLiteral("Phone Number:"), Edit14);
    form->addRow(QStringLiteral("New Password:"), Edit12);
    form->addRow(QStringLiteral("Confirm Password:"), Edit13);
    Button4 = new QPushButton(QStringLiteral("&Update Now"));
    // In a dialog an auto-default button can be pressed by Enter in a field; this one must be
    // clicked on purpose.
    Button4->setAutoDefault(false);
    form->addRow(QString(), Button4);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(group);
    layout->addStretch();

    connect(Edit8, &QLineEdit::textChanged, this, &TSetup::Edit8Change);
    connect(Button4, &QPushButton::clicked, this, &TSetup::UpdateNowClick);
    // The page starts locked, and Edit8Change opens it once the current password has been typed.
    setInformationUnlocked(false);
    return page;
}

void TSetup::setInformationUnlocked(bool unlocked)
{
    for (QLineEdit* e : {Edit7, Edit14, Edit12, Edit13}) {
        e->setEnabled(unlocked);
        paintField(e, unlocked);
    }
    Button4->setEnabled(unlocked);
}

void TSetup::LoadMyInformation()
{
    // Both are reset before anything is read, so a password that cannot be decoded leaves the page
    // in the state that Edit8Change refuses to unlock.
    m_informationUsable = false;
    m_storedPassword.clear();
    Edit6->setText(LoginName);
    const QString stored = orvik::IniFile(ProfileFolderOf(LoginName) + QStringLiteral("user.dat"))
                               .readString("user", "password");
    try {
        m_storedPassword = orvik::DecodePassword(stored);
    } catch (const orvik::ConversionError&) {
        // A damaged password: the page stays empty and cannot be unlocked.
        Edit6->clear();
        Edit7->clear();
        Edit14->clear();
        Edit12->clear();
        Edit13->clear();
        setInformationUnlocked(false);
        Edit8->setEnabled(false);
        return;
    }
    m_informationUsable = true;
    Edit7->setText(UserEmail);
    // Both new password fields start with the stored password, so a user who changes just the
    // e-mail or phone passes the comparison in ValidateMyInformation and keeps the old password.
    Edit12->setText(m_storedPassword);
    Edit13->setText(m_storedPassword);
    Edit14->setText(UserPhone);
    setInformationUnlocked(false);
}

void TSetup::Edit8Change()
{
    // Unlocked by the stored password in any letter case; an empty field never unlocks.
    const QString typed = Edit8->text();
    const bool match = m_informationUsable && !typed.isEmpty()
                       && typed.toLower() == m_storedPassword.toLower();
    // While a request runs the lock is left as it is; otherwise typing here could enable Button4
    // again in the middle of the update.
    if (!requestRunning())
        setInformationUnlocked(match);
}

// Returns true when something is wrong, not when all is well. The checks do not stop at the first
// failure, so a bad e-mail and a password mismatch show two boxes, one after the other.
bool TSetup::ValidateMyInformation()
{
    bool failed = false;
    const auto fail = [&](const QString& text, QWidget* focus) {
        failed = true;
        platform::MessageBeep();
        box(this, text, platform::BoxKind::Error);
        // The focus moves only to a field that can take it; the User ID check passes null, as that
        // field is not editable.
        if (focus && Button4->isEnabled() && focus->isEnabled())
            focus->setFocus();
    };

    const QString id = Edit6->text().trimmed();
    Edit6->setText(id);
    static const QString forbidden = QStringLiteral(" \\/:*?\"'<>|");
    bool badId = id.isEmpty();
    for (const QChar c : forbidden)
        badId = badId || id.contains(c);
    if (badId)
        fail(QStringLiteral("\rUser ID cannot contain spaces or \\/:*?\"'<>| characters. Please retype ID."),
             nullptr);

    const QString email = Edit7->text();
    // A rough check: one "@" and one dot anywhere are enough, so "a.b@c" passes.
    if (email.trimmed().isEmpty() || !email.contains('@') || !email.contains('.'))
        fail(QStringLiteral("\rYour have entered an invalid E-mail address. Please retype email."), Edit7);

    // Both fields are cleared on a mismatch, so the user must type the new password twice again.
    // Two empty fields are equal but still refused.
    if (Edit13->text() != Edit12->text() || Edit13->text().isEmpty()) {
        Edit12->clear();
        Edit13->clear();
        fail(QStringLiteral("\rNew password type mismatch. Please retype your password."), Edit12);
    }

    if (!failed && Edit7->isEnabled())
        Button4->setEnabled(true);
    return failed;
}

void TSetup::UpdateNowClick()
{
    // The running request is tested first, so a second click neither shows validation boxes nor
    // starts another job.
    if (requestRunning() || ValidateMyInformation())
        return;
    // These stay disabled until ModifyAccountDone, which enables the first three in any case and
    // Button4 only after a failure.
    for (QPushButton* b : {Button1, Button2, Button3, Button4})
        b->setEnabled(false);
    Button4->setText(QStringLiteral("&One moment..."));

    auto* job = new TModifyAccount;
    // The job gets its own values here, so it need not read the fields or the session later, and
    // edits made during the request do not change what is sent or saved.
    job->Values.RegsServer = RegsServer;
    job->Values.LoginName = LoginName;
    job->Values.LoginPassword = LoginPassword;
    job->Values.UserId = Edit6->text();
    job->Values.Email = Edit7->text();
    // displayText keeps the blanks for unfilled places of the mask, which text() would leave out.
    job->Values.Phone = Edit14->displayText();
    job->Values.NewPassword = Edit12->text();
    job->Values.Partner = Partner;
    job->Dialog = this;
    job->setFreeOnTerminate(true);
    // Set before the start, and put back to null by ModifyAccountDone.
    m_job = job;
    job->start();
    if (MainWindowView* view = Form1View())
        view->UpdateStatusLine();
}

void TSetup::ModifyAccountDone(const QString& reply, bool saved, const QString& failedFile)
{
    m_job = nullptr;
    Button4->setText(QStringLiteral("&Done"));
    // Anything but exactly "success", including the empty reply used when no file arrived, counts
    // as a failure. saved can be false only together with "success", as nothing is written
    // otherwise.
    if (reply == QLatin1String("success")) {
        if (saved)
            box(this, kUpdated, platform::BoxKind::Information);
        else
            box(this,
                QStringLiteral("\rYour account information was changed, but it could not be saved "
                               "to %1.")
                    .arg(QDir::toNativeSeparators(failedFile)),
                platform::BoxKind::Error);
        // The new password is the stored one now.
        m_storedPassword = Edit12->text();
        // Clearing the field sends textChanged, so Edit8Change runs with an empty text. The
        // explicit lock below does not depend on that, and the next change needs the new password
        // typed first.
        Edit8->clear();
        Edit8->setFocus();
        setInformationUnlocked(false);
    } else {
        box(this, kUnable, platform::BoxKind::Information);
        // The fields stay as the user filled them, so the update can be tried again without
        // retyping.
        Button4->setEnabled(true);
    }
    for (QPushButton* b : {Button1, Button2, Button3})
        b->setEnabled(true);
    // Replaces both earlier captions, the waiting one and "Done", whatever the outcome.
    Button4->setText(QStringLiteral("&Modify Account"));
}

void TModifyAccount::BuildModifyAccountUrl()
{
    // The new password is lower-cased and trimmed before encoding, so "Secret " is sent and stored
    // as "secret"; the comparison without case in Edit8Change fits this. It must come before the
    // URL is built, which carries the encoded text.
    Values.ScrambledNewPassword = orvik::EncodePassword(Values.NewPassword.toLower().trimmed());
    Url = ModifyAccountUrl(Values);
}

void TModifyAccount::Execute()
{
    // If Synchronize returns false, the job ends here and no request is sent.
    if (!Synchronize([this] {
            BuildModifyAccountUrl();
            // One reply file: any file of that name in another case goes first, so an old
            // answer is never read as this one's.
            const QDir folder(orvik::GetExeDir());
            // Hidden and system files are listed too, since an old reply with such an attribute
            // would otherwise be missed.
            for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
                if (name.compare(QLatin1String("Response.txt"), Qt::CaseInsensitive) == 0)
                    QFile::remove(folder.filePath(name));
        }))
        return;
    // The stop flag is handed to the download along with the target path.
    DownloadToFileEncoded(Url, ModifyAccountReplyPath(), &stopFlag());
}

void TModifyAccount::OnTerminate()
{
    const QString path = ModifyAccountReplyPath();
    // A download that left no file gives an empty reply, which ModifyAccountDone reports as a
    // failure.
    const QString reply = QFile::exists(path) ? ReadAnswer(path) : QString();
    bool saved = true;
    QString failedFile;
    // Saving comes before the dialog is looked at, because the service has already changed the
    // account even if the user has closed the dialog meanwhile.
    if (reply == QLatin1String("success"))
        saved = SaveMyInformation(Values, &failedFile);
    if (Dialog) {
        // With the dialog gone, success and refusal pass silently; only a failed save still gets a
        // box, without a parent.
        Dialog->ModifyAccountDone(reply, saved, failedFile);
    } else if (!saved) {
        box(nullptr,
            QStringLiteral("\rYour account information was changed, but it could not be saved to %1.")
                .arg(QDir::toNativeSeparators(failedFile)),
            platform::BoxKind::Error);
    }
}

} // namespace hubdesk
