/*
 * Lays out the dialog at fixed positions, without a layout manager: an icon, two rows that pair a
 * sentence with a version number, and two buttons. The version texts are shown as given and
 * nothing is compared here; the accepted or rejected result tells the caller what was chosen.
 */
#include "ui/app/update_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

namespace {

// The dialog becomes the label's parent and deletes it. The rectangle is in the dialog's own
// coordinates and does not grow with the text, so a longer translation is cut off at the given
// width.
QLabel* placedLabel(QDialog* dialog, const char* name, const QRect& geometry, const QString& text)
{
    auto* label = new QLabel(dialog);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(geometry);
    label->setText(text);
    return label;
}

} // namespace

TUpdateApplicationDialog::TUpdateApplicationDialog(const QString& runningVersion, const QString& currentVersion,
                                                   QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TUpdateApplicationDialog"));
    resize(400, 161);
    setWindowTitle(QString());

    buttonBox = new QDialogButtonBox(this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->setGeometry(QRect(111, 120, 271, 32));
    buttonBox->setOrientation(Qt::Horizontal);
    // This creates the two buttons, so the button() calls at the end find them.
    buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

    QLabel* icon = placedLabel(this, "label_4", QRect(14, 23, 64, 64), QString());
    icon->setPixmap(QPixmap(QStringLiteral(":/Images/quarvexIcon.png")));
    icon->setScaledContents(true);
    placedLabel(this, "label", QRect(87, 22, 271, 16), tr("Your version of Quarvex is out of date"));
    placedLabel(this, "label_2", QRect(88, 57, 155, 16), tr("You are running version"));
    versionNumber = placedLabel(this, "versionNumber", QRect(256, 57, 61, 16), runningVersion);
    placedLabel(this, "label_3", QRect(87, 84, 232, 16), tr("The current version of Quarvex is"));
    newVersionNumber = placedLabel(this, "newVersionNumber", QRect(327, 84, 61, 16), currentVersion);

    buttonBox->button(QDialogButtonBox::Ok)->setText(tr("Update Quarvex"));
    buttonBox->button(QDialogButtonBox::Cancel)->setText(tr("Not Now"));
}
