// UTF-16 <-> UTF-8 for the console, the shell's file names and the argument vector.
#include "HostInternal.h"

namespace {

// Converts text between UTF-16 and UTF-8 one code point at a time. HostNextUtf16 decodes a unit or
// surrogate pair and HostPutUtf8 encodes the result; the appending and the strict conversion both
// loop over this pair. Malformed input becomes U+FFFD, except in HostUtf16ToUtf8Strict, which
// fails instead. HostUtf8ToUtf16 has its own decoder for the way back.
constexpr UINT32 REPLACEMENT = 0xFFFD;

}  // namespace

// Writes one to four bytes without a terminator and returns the position after them, so Out needs
// room for four. U+20AC becomes E2 82 AC. Surrogates and codes above 0x10FFFF are not filtered
// here.
char *HostPutUtf8(char *Out, UINT32 Code) {
  if (Code < 0x80) {
    *Out++ = (char)Code;
  } else if (Code < 0x800) {
    *Out++ = (char)(0xC0 | (Code >> 6));
    *Out++ = (char)(0x80 | (Code & 0x3F));
  } else if (Code < 0x10000) {
    *Out++ = (char)(0xE0 | (Code >> 12));
    *Out++ = (char)(0x80 | ((Code >> 6) & 0x3F));
    *Out++ = (char)(0x80 | (Code & 0x3F));
  } else {
    *Out++ = (char)(0xF0 | (Code >> 18));
    *Out++ = (char)(0x80 | ((Code >> 12) & 0x3F));
    *Out++ = (char)(0x80 | ((Code >> 6) & 0x3F));
    *Out++ = (char)(0x80 | (Code & 0x3F));
  }
  return Out;
}

// *Index must be below Length on entry and moves on by at least one unit, so loops end. FALSE
// means an unpaired surrogate; *Code is then U+FFFD, which lets lenient callers ignore the result.
BOOLEAN HostNextUtf16(const CHAR16 *Text, UINTN Length, UINTN *Index, UINT32 *Code) {
  UINT32 Unit = Text[(*Index)++];
  if (Unit >= 0xD800 && Unit <= 0xDBFF) {
    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A unit that does not complete the
    // pair is not consumed and gets decoded on its own next.
    if (*Index < Length && Text[*Index] >= 0xDC00 && Text[*Index] <= 0xDFFF) {
      *Code = 0x10000 + ((Unit - 0xD800) << 10) + (Text[(*Index)++] - 0xDC00);
      return TRUE;
    }
    *Code = REPLACEMENT;
    return FALSE;
  }
  if (Unit >= 0xDC00 && Unit <= 0xDFFF) {
    *Code = REPLACEMENT;
    return FALSE;
  }
  *Code = Unit;
  return TRUE;
}

VOID HostUtf16AppendUtf8(const CHAR16 *Text, UINTN Length, std::string *Out) {
  // Room for the worst case first, trimmed after: no growth check for every byte.
  UINTN Start = Out->size();
  // The factor must be at least 3: a single unit can take three bytes, while a pair takes four for
  // two units. Write points into this buffer, so the string must not grow inside the loop.
  Out->resize(Start + HOST_UTF8_PER_UNIT * Length);
  char *Write = Out->data() + Start;
  UINTN Index = 0;
  while (Index < Length) {
    if (Text[Index] < 0x80) {
      *Write++ = (char)Text[Index++];
      continue;
    }
    UINT32 Code;
    HostNextUtf16(Text, Length, &Index, &Code);
    Write = HostPutUtf8(Write, Code);
  }
  Out->resize((UINTN)(Write - Out->data()));
}

std::string HostUtf16ToUtf8(const std::u16string &Text) {
  std::string Out;
  HostUtf16AppendUtf8(Text.data(), Text.size(), &Out);
  return Out;
}

// MaxBytes counts no terminator. After a failure *Utf8 may hold a partial result, so only a TRUE
// return makes it usable.
BOOLEAN HostUtf16ToUtf8Strict(const CHAR16 *Text, UINTN MaxBytes, std::string *Utf8) {
  Utf8->clear();
  if (Text == nullptr) {
    return FALSE;
  }
  UINTN Length = 0;
  while (Text[Length] != 0) {
    Length++;
    // Stop early on runaway input: every unit is at least one byte.
    if (Length > MaxBytes) {
      return FALSE;
    }
  }
  UINTN Index = 0;
  while (Index < Length) {
    UINT32 Code;
    if (!HostNextUtf16(Text, Length, &Index, &Code)) {
      return FALSE;
    }
    char Bytes[4];
    Utf8->append(Bytes, (size_t)(HostPutUtf8(Bytes, Code) - Bytes));
    // The unit count was only a lower bound: with MaxBytes 4, two U+20AC pass the first loop but
    // need six bytes.
    if (Utf8->size() > MaxBytes) {
      return FALSE;
    }
  }
  return TRUE;
}

std::u16string HostUtf8ToUtf16(const std::string &Text) {
  std::u16string Out;
  size_t Index = 0;
  while (Index < Text.size()) {
    UINT8 Lead = (UINT8)Text[Index];
    UINT32 Code;
    size_t Extra;
    // Smallest code that needs this sequence length. It rejects overlong forms such as C0 80,
    // which would otherwise decode to 0.
    UINT32 Minimum;
    if (Lead < 0x80) {
      Code = Lead;
      Extra = 0;
      Minimum = 0;
    } else if ((Lead & 0xE0) == 0xC0) {
      Code = Lead & 0x1F;
      Extra = 1;
      Minimum = 0x80;
    } else if ((Lead & 0xF0) == 0xE0) {
      Code = Lead & 0x0F;
      Extra = 2;
      Minimum = 0x800;
    } else if ((Lead & 0xF8) == 0xF0) {
      Code = Lead & 0x07;
      Extra = 3;
      Minimum = 0x10000;
    } else {
      Out.push_back((CHAR16)REPLACEMENT);
      Index++;
      continue;
    }
    size_t Used = 1;
    BOOLEAN Valid = TRUE;
    for (; Used <= Extra; Used++) {
      if (Index + Used >= Text.size() || ((UINT8)Text[Index + Used] & 0xC0) != 0x80) {
        Valid = FALSE;
        break;
      }
      Code = (Code << 6) | ((UINT8)Text[Index + Used] & 0x3F);
    }
    // On a bad sequence Used stops at the offending byte, which is then read again as a lead: E2
    // 82 41 yields U+FFFD followed by 'A'.
    Index += Used;
    if (!Valid || Code < Minimum || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF)) {
      Out.push_back((CHAR16)REPLACEMENT);
    } else if (Code >= 0x10000) {
      Out.push_back((CHAR16)(0xD800 + ((Code - 0x10000) >> 10)));
      Out.push_back((CHAR16)(0xDC00 + ((Code - 0x10000) & 0x3FF)));
    } else {
      Out.push_back((CHAR16)Code);
    }
  }
  return Out;
}
