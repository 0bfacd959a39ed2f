#pragma once
// A throw-away Windows and program folder, scripted boxes, recorded program starts and no
// registered owner, with the wizard's form on top and short ways through its pages.
#include "signup.h"

#include "owner.h"
#include "printers.h"
#include "recorders.h"
#include "scriptedboxes.h"
#include "suitedirs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

class WizardTest : public ::testing::Test {
protected:
    using Kind = platform::BoxKind;
    using Buttons = platform::BoxButtons;
    using Result = platform::BoxResult;

    SuiteDirs dirs;
    platform::ScriptedBoxes boxes;
    platform::ProgramRecorder programs;
    QString owner;
    std::unique_ptr<joinwiz::TForm1> form;

    WizardTest()
    {
        m_previousOwner = platform::SetOwnerSource([this] { return owner; });
        QDir().mkpath(dirs.windowsFile("my friends"));
    }
    ~WizardTest() override
    {
        form.reset();
        platform::SetOwnerSource(std::move(m_previousOwner));
    }

    void setServiceHost(const QByteArray& hostPort)
    {
        dirs.writeProgramFile("servers.ini", "[servers]\r\n0=" + hostPort + "\r\n");
    }

    joinwiz::TForm1* open()
    {
        form = std::make_unique<joinwiz::TForm1>();
        form->show();
        return form.get();
    }

    void next() { form->Button1->click(); }

    static void type(QLineEdit* edit, const QString& text)
    {
        edit->clear();
        QTest::keyClicks(edit, text);
    }

    // From page 1 to page 5, with the account data of page 3 filled in.
    void toPageFive(const QString& first = "Ann", const QString& last = "Lee",
                    const QString& email = "ann@example.test", bool newAccount = true)
    {
        ASSERT_EQ(form->CurrentPage, 1);
        (newAccount ? form->RadioButton1 : form->RadioButton2)->setChecked(true);
        next();
        next();
        type(form->Edit1, first);
        type(form->edit10, last);
        type(form->Edit2, email);
        next();
        next();
        ASSERT_EQ(form->CurrentPage, 5);
    }

    // Page 5's fields, then "&Next »".
    void choose(const QString& name, const QString& password, const QString& again)
    {
        type(form->Edit6, name);
        type(form->Edit4, password);
        type(form->Edit5, again);
        next();
    }

    // Every file under the Windows and program folders, relative to the temporary root.
    QStringList allFiles() const
    {
        QStringList files;
        QDirIterator it(dirs.root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QDir(dirs.root()).relativeFilePath(it.next());
        files.sort();
        return files;
    }

private:
    platform::OwnerSource m_previousOwner;
};
