#include "ui/app/create_movie_dialog.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

struct TCreateMovieDialog::Form {
    QDialogButtonBox* buttonBox = nullptr;
    QGroupBox* groupBox = nullptr;
    QWidget* layoutWidget = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QRadioButton* rotateX = nullptr;
    QRadioButton* rotateY = nullptr;
    QRadioButton* rotateZ = nullptr;
    QRadioButton* rotateXYZ = nullptr;
    QRadioButton* rotate111 = nullptr;
};

namespace {

QRadioButton* addAxisButton(QWidget* parent, QVBoxLayout* layout, const char* name, const char* text)
{
    auto* button = new QRadioButton(parent);
    button->setObjectName(name);
    button->setText(QString::fromLatin1(text));
    layout->addWidget(button);
    return button;
}

} // namespace

TCreateMovieDialog::TCreateMovieDialog(QWidget* parent) : QDialog(parent), ui(new Form)
{
    setObjectName("TCreateMovieDialog");
    setWindowTitle("Create Movie");
    setMinimumSize(333, 188);
    setMaximumSize(333, 188);
    resize(333, 188);

    ui->buttonBox = new QDialogButtonBox(this);
    ui->buttonBox->setObjectName("buttonBox");
    ui->buttonBox->setGeometry(140, 150, 181, 32);
    ui->buttonBox->setOrientation(Qt::Horizontal);
    ui->buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

    ui->groupBox = new QGroupBox("Axis of Rotation", this);
    ui->groupBox->setObjectName("groupBox");
    ui->groupBox->setGeometry(10, 0, 311, 141);

    ui->layoutWidget = new QWidget(ui->groupBox);
    ui->layoutWidget->setObjectName("layoutWidget");
    ui->layoutWidget->setGeometry(10, 30, 299, 111);
    ui->verticalLayout = new QVBoxLayout(ui->layoutWidget);
    ui->verticalLayout->setObjectName("verticalLayout");
    ui->verticalLayout->setContentsMargins(0, 0, 0, 0);

    QWidget* w = ui->layoutWidget;
    QVBoxLayout* l = ui->verticalLayout;
    ui->rotateX = addAxisButton(w, l, "rotateX", "Rotate about X");
    ui->rotateY = addAxisButton(w, l, "rotateY", "Rotate about Y");
    ui->rotateZ = addAxisButton(w, l, "rotateZ", "Rotate about Z");
    ui->rotateXYZ = addAxisButton(w, l, "rotateXYZ", "Rotate about y followed by x  followed by z");
    ui->rotate111 = addAxisButton(w, l, "rotate111", "Rotate about (1,1,1)");
    ui->rotateY->setChecked(true);

    setTabOrder(ui->rotateX, ui->rotateY);
    setTabOrder(ui->rotateY, ui->rotateZ);
    setTabOrder(ui->rotateZ, ui->buttonBox);
}

TCreateMovieDialog::~TCreateMovieDialog()
{
    delete ui;
}

QString TCreateMovieDialog::chosenAxis() const
{
    for (QRadioButton* b : {ui->rotateX, ui->rotateY, ui->rotateZ, ui->rotateXYZ, ui->rotate111})
        if (b->isChecked())
            return b->objectName();
    return QString();
}
