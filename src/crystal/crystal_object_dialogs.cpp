// The parts of a crystal object that belong to other subsystems: the bonds
// dialog, the site browser and the structure-file record. Each is created by
// code that has its class; while a class is not part of the build nothing
// can create such an object, so there is nothing to show or delete.

#include "crystal/crystal_object.h"

#if __has_include("dialogs/bonds_dialog.h")
#include "dialogs/bonds_dialog.h"
#define QUARVEX_HAVE_BONDS_DIALOG 1
#endif
#if __has_include("dialogs/site_browser.h")
#include "dialogs/site_browser.h"
#define QUARVEX_HAVE_SITE_BROWSER 1
#endif
#if __has_include("crystal/structure_file_record.h")
#include "crystal/structure_file_record.h"
#define QUARVEX_HAVE_STRUCTURE_FILE_RECORD 1
#elif __has_include("crystal/structure_file.h")
#include "crystal/structure_file.h"
#define QUARVEX_HAVE_STRUCTURE_FILE_RECORD 1
#endif

namespace {

[[maybe_unused]] QWidget* parentWidgetOf(TObjectOwner* owner)
{
    return owner ? owner->ownerWidget() : nullptr;
}

} // namespace

void TCrystalObject::showBondsDialog()
{
    if (listCount(&bondRules) == 0)
        createDefaultBondRules();
#ifdef QUARVEX_HAVE_BONDS_DIALOG
    if (!bondsDialog)
        bondsDialog = new TBondsDialog(this, parentWidgetOf(window));
    bondsDialog->show();
    bondsDialog->activateWindow();
    bondsDialog->raise();
#endif
}

void TCrystalObject::showSiteBrowser()
{
#ifdef QUARVEX_HAVE_SITE_BROWSER
    if (!siteBrowser)
        siteBrowser = new TSiteBrowser(this, parentWidgetOf(window));
    siteBrowser->show();
    siteBrowser->activateWindow();
    siteBrowser->raise();
#endif
}

void TCrystalObject::deleteBondsDialog()
{
#ifdef QUARVEX_HAVE_BONDS_DIALOG
    // The dialog's destructor may clear our pointer to it; it is cleared
    // first so the object never points at a dialog being destroyed.
    TBondsDialog* dialog = bondsDialog;
    bondsDialog = nullptr;
    delete dialog;
#endif
    bondsDialog = nullptr;
}

void TCrystalObject::deleteSiteBrowser()
{
#ifdef QUARVEX_HAVE_SITE_BROWSER
    TSiteBrowser* browser = siteBrowser;
    siteBrowser = nullptr;
    delete browser;
#endif
    siteBrowser = nullptr;
}

void TCrystalObject::deleteSourceRecord()
{
#ifdef QUARVEX_HAVE_STRUCTURE_FILE_RECORD
    delete sourceRecord;
#endif
    sourceRecord = nullptr;
}
