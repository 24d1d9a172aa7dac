// SPDX-License-Identifier: MIT
#pragma once

#include "masking/id_masking.h"
#include "window/controls.h"

#include <QElapsedTimer>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

#include <memory>

namespace keyblot::window {

class DriveListBox;
class DirListBox;
class FileListBox;

// The one window of Keyblot.
class XForm : public QWidget, private masking::InfoFields
{
    Q_OBJECT
public:
    explicit XForm(QWidget *parent = nullptr);
    ~XForm() override;

    // The ID keyword that the inspection and the batch look for.
    QString IdKeyword;
    masking::MaskingState state;

    // The controls, made from the control table, which also gives each one's kind.
    window::DriveListBox *Drive1;
    window::DirListBox *Dir1;
    window::FileListBox *File1;
    QLineEdit *CurrentFile;
    MultiLineField *FileType;
    QLineEdit *KeyWordStatus;
    QLineEdit *Pt_Name;
    QFrame *Picture1;
    OptionButton *Option1;
    OptionButton *Option2;
    QPushButton *X_Out;
    QPushButton *Exit;
    QPushButton *Rationale;
    QPushButton *Command1;
    ClickLabel *RationaleText;
    ClickLabel *InstructionsText;
    ClickLabel *Label1;
    ClickLabel *Label2;
    ClickLabel *Label3;
    ClickLabel *Label4;
    ClickLabel *Label5;
    ClickLabel *Label6;

    void HideHelpPanels();
    QString FullPathOfSelection() const;

    // Handlers.
    void Form_Load();
    void Form_Activate();
    void Form_Click() { HideHelpPanels(); }
    void Drive1_Change();
    void Dir1_Change();
    void File1_Click();
    void File1_DblClick();
    void Option1_Click();
    void Option2_Click();
    void X_Out_Click();
    void Exit_Click();
    void Rationale_Click();
    void Command1_Click();

    bool activated() const { return m_activated; }
    // How long the start-up waits for the window system to activate the window.
    static constexpr int ActivationGrace = 500;

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // masking::InfoFields. A batch writes the same texts file after file; laying out an
    // unchanged text again would cost more than the file itself.
    void setCurrentFile(const QString &text) override { setIfChanged(CurrentFile, text); }
    void setFileType(const QString &text) override { setIfChanged(FileType, text); }
    void setKeyWordStatus(const QString &text) override
    {
        // A status longer than the field (where the text part holds the keyword) is read from
        // its start.
        if (KeyWordStatus->text() != text) {
            KeyWordStatus->setText(text);
            KeyWordStatus->setCursorPosition(0);
        }
    }
    void setPt_Name(const QString &text) override { setIfChanged(Pt_Name, text); }
    template <typename Field> static void setIfChanged(Field *field, const QString &text)
    {
        if (field->text() != text)
            field->setText(text);
    }
    void present() override;
    // After DONE: names what the batch left, and masks the rest when asked.
    void CheckAfterDone(const masking::FileListSource &source,
                        const QList<masking::BatchEntry> &entries);

    void createControls();
    // What the handlers read of File1; the selected entries only for the batch.
    masking::FileListSource File1Source(bool withSelection) const;

    bool m_activated = false;
    QElapsedTimer m_lastPaint;
};

// The window as the program starts it: failures are shown in the error box from the first
// directory that a control reads on (the one Keyblot was started in), then the window opens
// maximized.
std::unique_ptr<XForm> openMainWindow();

} // namespace keyblot::window
