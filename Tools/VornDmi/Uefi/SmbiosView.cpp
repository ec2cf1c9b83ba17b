// The two view dispatchers, their tables, the common header and the end-of-table lines.
#include "SmbiosView.h"

#include "PrintLib.h"

// One row per type with a view, sorted by type. Types 11 and 12 share one view; 24, 32, 37 and 40
// take ViewFieldAsFull.
const VIEW_REGISTRY_ROW gViewRegistry[] = {
    {0, ViewFieldByKey, &gViewBios},
    {1, ViewFieldByKey, &gViewSystem},
    {2, ViewFieldByKey, &gViewBaseboard},
    {3, ViewFieldByKey, &gViewChassis},
    {4, ViewFieldByKey, &gViewProcessor},
    {5, ViewFieldByKey, &gViewMemoryController},
    {6, ViewFieldByKey, &gViewMemoryModule},
    {7, ViewFieldByKey, &gViewCache},
    {8, ViewFieldByKey, &gViewPortConnector},
    {9, ViewFieldByKey, &gViewSystemSlot},
    {10, ViewFieldByKey, &gViewOnboardDevices},
    {11, ViewFieldByKey, &gViewOemStrings},
    {12, ViewFieldByKey, &gViewOemStrings},
    {13, ViewFieldLanguageMessage, &gViewLanguage},
    {14, ViewFieldByKey, &gViewGroupAssociations},
    {15, ViewFieldByKey, &gViewEventLog},
    {16, ViewFieldByKey, &gViewMemoryArray},
    {17, ViewFieldByKey, &gViewMemoryDevice},
    {18, ViewFieldByKey, &gViewMemoryError32},
    {19, ViewFieldByKey, &gViewArrayMappedAddress},
    {20, ViewFieldByKey, &gViewDeviceMappedAddress},
    {21, ViewFieldByKey, &gViewPointingDevice},
    {22, ViewFieldByKey, &gViewPortableBattery},
    {23, ViewFieldByKey, &gViewSystemReset},
    {24, ViewFieldAsFull, &gViewHardwareSecurity},
    {25, ViewFieldByKey, &gViewPowerControls},
    {26, ViewFieldByKey, &gViewVoltageProbe},
    {27, ViewFieldByKey, &gViewCoolingDevice},
    {28, ViewFieldByKey, &gViewTemperatureProbe},
    {30, ViewFieldByKey, &gViewRemoteAccess},
    {32, ViewFieldAsFull, &gViewSystemBoot},
    {33, ViewFieldByKey, &gViewMemoryError64},
    {34, ViewFieldByKey, &gViewManagementDevice},
    {35, ViewFieldByKey, &gViewManagementComponent},
    {36, ViewFieldByKey, &gViewManagementThreshold},
    {37, ViewFieldAsFull, &gViewMemoryChannel},
    {38, ViewFieldByKey, &gViewIpmiDevice},
    {39, ViewFieldByKey, &gViewPowerSupply},
    {40, ViewFieldAsFull, &gViewAdditionalInformation},
    {41, ViewFieldByKey, &gViewOnboardDevicesExtended},
};
const UINTN gViewRegistryCount = ARRAY_SIZE(gViewRegistry);

const VIEW_REGISTRY_ROW *FindViewRow(UINT8 Type) {
  for (UINTN Index = 0; Index < gViewRegistryCount; Index++) {
    if (gViewRegistry[Index].Type == Type) {
      return &gViewRegistry[Index];
    }
  }
  return nullptr;
}

static VOID PrintDashLine(VOID) {
  Print(u"-------------------------------------------------------------------------\n");
}

VOID ViewPrintHeader(UINT8 Type, UINT8 Number, BOOLEAN WithNumber) {
  Print(u"                          Type%d message\n", (UINT32)Type);
  PrintDashLine();
  if (WithNumber) {
    Print(u"Number: %d\n", (UINT32)Number);
  }
}

VOID ViewPrintOffsetMessage(VOID) {
  Print(u"The offset not exist or not support.Maybe you can try near offset\n");
}

static VOID PrintNotSupported(VOID) {
  Print(u"This type not support or not exist\n");
}

// Type 127: no record is read.
static VOID ShowEndOfTable(VOID) {
  PrintDashLine();
  Print(u"Type : %d\n", (UINT32)SMBIOS_TYPE_END_OF_TABLE);
  Print(u"Handle : %d\n", mSmbiosVersionCode > 20 ? 65279U : 65534U);
}

static VOID PrintTypeHeader(const VIEW_TYPE *View, const VIEW_RECORD *Record, BOOLEAN WithNumber) {
  UINT8 TitleType = Record->Type;
  if ((View->Flags & VIEW_TITLE_FROM_RECORD) != 0 && Record->Length > 0) {
    TitleType = Record->Base[0];
  }
  ViewPrintHeader(TitleType, Record->Number, WithNumber);
}

VOID ViewShowFull(const VIEW_TYPE *View, const VIEW_RECORD *Record) {
  PrintTypeHeader(View, Record, TRUE);
  ViewPrintLines(Record, View->Lines, View->LineCount);
}

// The key is an entry number of a repeated group.
static VOID ShowByIndex(const VIEW_INDEX_KEY *IndexKey, const VIEW_RECORD *Record, UINT8 Key) {
  const VIEW_GROUP *Group = IndexKey->Group;
  UINTN Count = ViewGroupCount(Record, Group);
  if (Key < Group->FirstNumber || (UINTN)(Key - Group->FirstNumber) >= Count) {
    if ((IndexKey->Flags & VIEW_INDEX_OUT_MESSAGE) != 0) {
      ViewPrintOffsetMessage();
    }
    return;
  }
  if (IndexKey->Rows != nullptr) {
    ViewPrintGroupEntry(Record, Group, IndexKey->Rows, IndexKey->RowCount, Key - Group->FirstNumber);
  } else {
    ViewPrintGroupEntry(Record, Group, Group->Rows, Group->RowCount, Key - Group->FirstNumber);
  }
}

// A failed version gate of a key's first line prints the offset message where the line asks for it.
static BOOLEAN GateRefused(const VIEW_LINE *Line) {
  if (ViewVersionShown(Line)) {
    return FALSE;
  }
  if ((Line->Flags & VIEW_GATE_MESSAGE) != 0) {
    ViewPrintOffsetMessage();
  }
  return TRUE;
}

VOID ViewShowByKey(const VIEW_TYPE *View, const VIEW_RECORD *Record, UINT8 Offset) {
  PrintTypeHeader(View, Record, (BOOLEAN)((View->Flags & VIEW_FIELD_NO_NUMBER) == 0));
  for (UINTN Index = 0; Index < View->KeyCount; Index++) {
    const VIEW_KEY *Key = &View->Keys[Index];
    if (Key->Key == Offset) {
      // A key's lines may stand in separate version windows (one title up to a version, another after it).
      BOOLEAN Shown = FALSE;
      for (UINTN Line = 0; Line < Key->Count; Line++) {
        Shown = (BOOLEAN)(Shown || ViewVersionShown(&Key->Lines[Line]));
      }
      if (Shown) {
        ViewPrintLines(Record, Key->Lines, Key->Count);
      } else {
        GateRefused(&Key->Lines[0]);
      }
      return;
    }
  }
  if (View->IndexKey != nullptr) {
    ShowByIndex(View->IndexKey, Record, Offset);
    return;
  }
  const VIEW_LINE *First = nullptr;
  BOOLEAN Shown = FALSE;
  for (UINTN Index = 0; Index < View->LineCount; Index++) {
    const VIEW_LINE *Line = &View->Lines[Index];
    if (ViewRowAnswersKey(Line, Offset)) {
      First = First != nullptr ? First : Line;
      // Rows of one offset may stand in separate version windows; the key shows whichever the version does.
      Shown = (BOOLEAN)(Shown || ViewVersionShown(Line));
    }
  }
  if (First != nullptr) {
    if (!Shown) {
      GateRefused(First);
    } else if (First->KeyGroup != 0) {
      ViewPrintKeyGroup(Record, View->Lines, View->LineCount, First->KeyGroup);
    } else {
      ViewPrintKeyRows(Record, View->Lines, View->LineCount, Offset);
    }
    return;
  }
  ViewPrintOffsetMessage();
}

/**
  The full view of one structure; Record is NULL for type 127. Always EFI_SUCCESS.
**/
EFI_STATUS ShowStructure(UINT8 Type, UINT8 Number, const SMBIOS_STRUCTURE *Record) {
  GetSmbiosVersionCode();
  if (Type == SMBIOS_TYPE_END_OF_TABLE) {
    ShowEndOfTable();
    return EFI_SUCCESS;
  }
  const VIEW_REGISTRY_ROW *Row = FindViewRow(Type);
  const VIEW_TYPE *View = Row != nullptr ? Row->View : nullptr;
  if (View == nullptr || Record == nullptr) {
    PrintNotSupported();
    return EFI_SUCCESS;
  }
  VIEW_RECORD ViewRecord;
  ViewRecordInit(&ViewRecord, Record, Type, Number);
  ViewShowFull(View, &ViewRecord);
  return EFI_SUCCESS;
}

/**
  The field view of one structure at Offset; Record is NULL for type 127. Always EFI_SUCCESS.
**/
EFI_STATUS ShowStructureField(UINT8 Type, UINT8 Number, const SMBIOS_STRUCTURE *Record, UINT8 Offset) {
  GetSmbiosVersionCode();
  if (Type == SMBIOS_TYPE_END_OF_TABLE) {
    ShowEndOfTable();
    return EFI_SUCCESS;
  }
  const VIEW_REGISTRY_ROW *Entry = FindViewRow(Type);
  if (Entry != nullptr && Entry->Field == ViewFieldLanguageMessage) {
    Print(u"Type 13 shows the current language,not support offset\n");
    return EFI_SUCCESS;
  }
  if (Entry == nullptr || Entry->Field == ViewFieldNone || Entry->View == nullptr || Record == nullptr) {
    PrintNotSupported();
    return EFI_SUCCESS;
  }
  VIEW_RECORD ViewRecord;
  ViewRecordInit(&ViewRecord, Record, Type, Number);
  if (Entry->Field == ViewFieldAsFull) {
    ViewShowFull(Entry->View, &ViewRecord);
  } else {
    ViewShowByKey(Entry->View, &ViewRecord, Offset);
  }
  return EFI_SUCCESS;
}
