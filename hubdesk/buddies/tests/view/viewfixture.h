#pragma once
// A signed-on user "bob" with a folder of contact files, the buddy model, and the buddy view
// placed in a stand-in main window as the skin places it.
#include "buddymodel.h"
#include "buddyview.h"
#include "contactfile.h"
#include "printers.h"
#include "suitedirs.h"

#include "session/sessionstate.h"

#include "folders.h"
#include "inifile.h"

#include <QFileInfo>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace hubdesk::viewtest {

class ViewFixture : public ::testing::Test {
protected:
    SuiteDirs dirs;
    QString folder;
    std::unique_ptr<BuddyModel> model;
    std::unique_ptr<QWidget> host; // the main window
    QImage image;                  // its BuddyImage
    BuddyView* view = nullptr;
    QStringList logins;            // StartLogin calls

    void SetUp() override
    {
        SelectedBuddy = nullptr;
        BuddyScrollTop = 0;
        LastBuddyIndex = -1;
        LoggedIn = true;
        Connected = true;
        SoundOn = false;
        folder = orvik::UserFolder(QStringLiteral("bob"));
        orvik::ForceFolders(folder);
        model = std::make_unique<BuddyModel>(
            BuddySession{"bob", "bob@example.org", folder, dirs.programDir()});
        model->callbacks().startLogin = [this](const QString& name) { logins << name; };
        model->callbacks().isConnected = [] { return Connected; };
        host = std::make_unique<QWidget>();
        host->setGeometry(500, 100, 130, 486);
        image = QImage(1, 1, QImage::Format_RGB32);
        image.fill(Qt::black);
        view = new BuddyView(*model, &image, host.get());
        // Panel2 of the default skin: (8, 182) to (122, 412).
        view->setGeometry(8, 182, 114, 230);
        view->AttachToModel();
    }

    void TearDown() override
    {
        SelectedBuddy = nullptr;
        host.reset();
        model.reset();
    }

    QString path(const QString& name) const { return folder + name + ".cnt"; }
    void write(const QString& name, const QByteArray& content) const
    {
        SuiteDirs::writeFile(path(name), content);
    }
    QByteArray contents(const QString& name) const { return SuiteDirs::readFile(path(name)); }
    bool exists(const QString& name) const { return QFileInfo::exists(path(name)); }

    // Plain buddies (and groups for names starting with "_"), loaded fresh and painted.
    void load(const QStringList& names)
    {
        for (const QString& name : names)
            write(name, name.startsWith('_') ? QByteArray("[Friend]\r\nisGroup=1\r\n")
                                             : QByteArray("[Friend]\r\nUserID=") + name.toLatin1() + "\r\n");
        model->LoadBuddies(true);
        view->RefreshBuddyList();
    }
    Tbuddy* buddy(const QString& name) const { return model->FindBuddy(name); }

    // The view's y of the middle of a painted row.
    int rowY(const QString& name) const
    {
        const Tbuddy* b = buddy(name);
        return b->TextTop + b->LineHeight / 2 - BuddyScrollTop;
    }
    void setChannelsIni(const QString& key, const QString& value) const
    {
        orvik::IniFile(dirs.programFile("Channels.ini")).writeString("settings", key, value);
    }
    QString selectedInIni() const
    {
        return orvik::IniFile(dirs.programFile("Channels.ini")).readString("settings", "Iselected");
    }
};

} // namespace hubdesk::viewtest
