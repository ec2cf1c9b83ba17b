// The two view dispatchers, their tables, the common header and the end-of-table lines.
#include "SmbiosView.h"

#include "PrintLib.h"

// Full view by type. Types 11 and 12 will share one entry's view.
const VIEW_FULL_ENTRY gFullViews[] = {
    {4, &gViewProcessor},
    {7, &gViewCache},
};
const UINTN gFullViewCount = ARRAY_SIZE(gFullViews);

// Field view by type. Types 24, 32, 37 and 40 take ViewFieldAsFull when their views land.
const VIEW_FIELD_ENTRY gFieldViews[] = {
    {4, ViewFieldByKey, &gViewProcessor},
    {7, ViewFieldByKey, &gViewCache},
    {13, ViewFieldLanguageMessage, nullptr},
};
const UINTN gFieldViewCount = ARRAY_SIZE(gFieldViews);

static const VIEW_TYPE *FindFullView(UINT8 Type) {
  for (UINTN Index = 0; Index < gFullViewCount; Index++) {
    if (gFullViews[Index].Type == Type) {
      return gFullViews[Index].View;
    }
  }
  return nullptr;
}

static const VIEW_FIELD_ENTRY *FindFieldView(UINT8 Type) {
  for (UINTN Index = 0; Index < gFieldViewCount; Index++) {
    if (gFieldViews[Index].Type == Type) {
      return &gFieldViews[Index];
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

static VOID PrintTypeHeader(const VIEW_TYPE *View, const VIEW_RECORD *Record) {
  UINT8 TitleType = Record->Type;
  if ((View->Flags & VIEW_TITLE_FROM_RECORD) != 0 && Record->Length > 0) {
    TitleType = Record->Base[0];
  }
  ViewPrintHeader(TitleType, Record->Number, TRUE);
}

static VOID ShowFull(const VIEW_TYPE *View, const VIEW_RECORD *Record) {
  PrintTypeHeader(View, Record);
  ViewPrintLines(Record, View->Lines, View->LineCount);
}

static VOID ShowByKey(const VIEW_TYPE *View, const VIEW_RECORD *Record, UINT8 Offset) {
  if (View->FieldRoutine != nullptr) {
    if ((View->Flags & VIEW_FIELD_OWN_HEADER) == 0) {
      PrintTypeHeader(View, Record);
    }
    View->FieldRoutine(Record, Offset);
    return;
  }
  PrintTypeHeader(View, Record);
  for (UINTN Index = 0; Index < View->KeyCount; Index++) {
    const VIEW_KEY *Key = &View->Keys[Index];
    if (Key->Key != Offset) {
      continue;
    }
    if (mSmbiosVersionCode < Key->Since) {
      if ((Key->Flags & VIEW_KEY_GATE_MESSAGE) != 0) {
        ViewPrintOffsetMessage();
      }
      return;
    }
    ViewPrintLines(Record, Key->Lines, Key->Count);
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
  const VIEW_TYPE *View = FindFullView(Type);
  if (View == nullptr || Record == nullptr) {
    PrintNotSupported();
    return EFI_SUCCESS;
  }
  VIEW_RECORD ViewRecord;
  ViewRecordInit(&ViewRecord, Record, Type, Number);
  ShowFull(View, &ViewRecord);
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
  const VIEW_FIELD_ENTRY *Entry = FindFieldView(Type);
  if (Entry != nullptr && Entry->Mode == ViewFieldLanguageMessage) {
    Print(u"Type 13 shows the current language,not support offset\n");
    return EFI_SUCCESS;
  }
  if (Entry == nullptr || Entry->View == nullptr || Record == nullptr) {
    PrintNotSupported();
    return EFI_SUCCESS;
  }
  VIEW_RECORD ViewRecord;
  ViewRecordInit(&ViewRecord, Record, Type, Number);
  if (Entry->Mode == ViewFieldAsFull) {
    ShowFull(Entry->View, &ViewRecord);
  } else {
    ShowByKey(Entry->View, &ViewRecord, Offset);
  }
  return EFI_SUCCESS;
}
