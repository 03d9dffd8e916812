#pragma once
// "phones.ini": the configuration of every phone slot, read and written directly.
//
// The file holds one section per slot. Section headers are numbered anew on loading: the
// order of the "[Phone…" lines decides the slot, the numbers written in them are ignored.
// Booleans are written "TRUE" and read as true for "TRUE", "YES" or "1" (any case).
#include "Hooks.h"
#include <QString>
#include <QStringList>
#include <functional>

class TIniFile;

// The operator table's answers that loading needs (set at start-up by the operator
// directory). Until they are set every short name counts as known and the default
// operator is empty, so no region is changed.
#define VL_PHONE_REGION_HOOKS(X) \
    X(ShortNameExists, bool(const QString &shortName)) \
    X(FirstShortName, QString())  /* the first entry of the operator table */

struct TPhoneRegionHooks {
    VL_HOOK_TABLE(VL_PHONE_REGION_HOOKS)
};
void SetPhoneRegionHooks(TPhoneRegionHooks hooks);
const TPhoneRegionHooks &PhoneRegionHooks();

// The cabinet-address hint of the LANBilling entry; never stored as an address.
QString AddUrlHintText();  // "Введите URL-адрес в личный кабинет"

// Group names met while loading (the Indication values), offered by the operator chooser.
QStringList &PhoneGroupNames();

// Monitor and TrayShow off, login, password and alias empty, Region := the first entry
// of the operator table; everything else of the slot is reset as well.
// Failures raise "TfrmSetup.ClearPhoneInfo -- > …".
void ClearPhoneInfo(int slot);
// Reads the section "phone_" + slot of the renumbered file into the slot. A damaged
// password scramble leaves the password empty and writes a line to the error journal.
// Failures raise "TfrmSetup.ReadPhoneLine -- > …".
void ReadPhoneLine(const TIniFile &ini, int slot);
// Appends the slot's lines (header, keys, empty line) in their exact written forms.
// Failures raise "TfrmSetup.WritePhoneLine -- > …".
void WritePhoneLine(QStringList &lines, int slot);

// The file's text with every "[phone…" header replaced by "[phone_k]", k = 1, 2, ….
QString RenumberPhoneSections(const QString &text);

// Loads the file when it exists (false when it does not: the slots stay as they are).
// Slots after the last section keep their content. Failures raise
// "TfrmSetup.LoadPhonesInfoFromIni -- > …".
bool LoadPhonesInfoFromIni(const QString &path, int slotCount);
// Writes slots 1 … slotCount through a temporary file and a rename, readable by the user
// only. Failures raise "TfrmSetup.SavePhonesInfoToIni -- > …" and leave the old file.
void SavePhonesInfoToIni(const QString &path, int slotCount);
// The whole text SavePhonesInfoToIni writes.
QString PhonesInfoText(int slotCount);

// Whether the slot's extended-settings button shows the marked picture ("ExSetupPhone1").
bool PhoneHasExSetup(int slot);
