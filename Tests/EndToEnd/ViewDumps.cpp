// The dumps of ViewDumps.h, each written as its firmware lays it out.
#include "ViewDumps.h"

#include "SmbiosSampleParts.h"

namespace {

// The literal holds one written NUL and the compiler adds another, so the array is two zero bytes:
// the double NUL that must follow a structure without strings. A walker looking for the end of the
// string set would run into the next structure if one were missing.
constexpr CHAR8 mNoStrings[] = "\0";

// ---- A notebook of the SMBIOS 2.3 era ----

constexpr UINT8 mNbBios[] = {0, 0x13, W16(0x0000), 1, 2, W16(0xE800), 3, 0x0F, Q64(0x000000007FCB9E90ULL), 0x33};
// Each string ends in a written NUL, and the literal's own terminator closes the set. The literal
// is split before the date because "\006" would be read as one octal escape, losing the NUL and
// two digits of the month. The same split is needed wherever a string starts with a digit from 0
// to 7.
constexpr CHAR8 mNbBiosStrings[] = "Tarn Systems\0R0172\0" "06/21/2004\0";

// In the type 8 structures, bytes 4 and 6 are string numbers counted from 1 and bytes 5 and 7 are
// connector codes. Here 1 selects "J1A2" with no internal connector (00h), 2 selects "PS2Keyboard"
// on a PS/2 connector (0Fh), and 0Dh is the keyboard port type.
constexpr UINT8 mNbPortKeyboard[] = {8, 0x09, W16(0x0001), 1, 0x00, 2, 0x0F, 0x0D};
constexpr CHAR8 mNbPortKeyboardStrings[] = "J1A2\0PS2Keyboard\0";
constexpr UINT8 mNbPortMouse[] = {8, 0x09, W16(0x0002), 1, 0x00, 2, 0x0F, 0x0E};
constexpr CHAR8 mNbPortMouseStrings[] = "J1A1\0PS2Mouse\0";
constexpr UINT8 mNbPortSerial[] = {8, 0x09, W16(0x0003), 1, 0x00, 2, 0x08, 0x09};
constexpr CHAR8 mNbPortSerialStrings[] = "J2A1\0COM 1\0";
constexpr UINT8 mNbPortParallel[] = {8, 0x09, W16(0x0004), 1, 0x00, 2, 0x05, 0x05};
constexpr CHAR8 mNbPortParallelStrings[] = "J2A2\0Parallel\0";
constexpr UINT8 mNbPortUsb[] = {8, 0x09, W16(0x0005), 1, 0x00, 2, 0x12, 0x10};
constexpr CHAR8 mNbPortUsbStrings[] = "J3A1\0USB1\0";
// Internal connectors only: the external designator is string 0.
constexpr UINT8 mNbPortHeadphone[] = {8, 0x09, W16(0x0006), 1, 0x1F, 0, 0x00, 0x1D};
constexpr CHAR8 mNbPortHeadphoneStrings[] = "Headphone\0";
// An on-board IDE connector (16h) whose port type is FFh, "other": the highest code, far beyond
// the named ones, so a name lookup has to treat it apart from its table.
constexpr UINT8 mNbPortIde[] = {8, 0x09, W16(0x0007), 1, 0x16, 0, 0x00, 0xFF};
constexpr CHAR8 mNbPortIdeStrings[] = "PRI IDE\0";

// An OEM structure among the standard ones.
constexpr UINT8 mNbOem[] = {0x81, 0x08, W16(0x0008), 0x01, 0x02, 0x03, 0x04};

// A CardBus slot of the 2.1 length, and a mini-PCI slot of the 2.0 length (no second characteristics).
constexpr UINT8 mNbSlotCardBus[] = {9, 0x0D, W16(0x0009), 1, 0x07, 0x05, 0x03, 0x02, W16(0x0000), 0x36, 0x00};
// In the characteristics byte 36h of the CardBus slot, bits 1, 2, 4 and 5 are set: 5 V, 3.3 V, PC
// Card-16 and CardBus.
constexpr CHAR8 mNbSlotCardBusStrings[] = "PCMCIA0\0";
constexpr UINT8 mNbSlotMiniPci[] = {9, 0x0C, W16(0x000A), 1, 0x06, 0x05, 0x04, 0x03, W16(0x0001), 0x04};
constexpr CHAR8 mNbSlotMiniPciStrings[] = "MINIPCI\0";

// Three devices; the sound device's description is string 0.
constexpr UINT8 mNbDevices[] = {10, 0x0A, W16(0x000B), 0x83, 1, 0x87, 0, 0x85, 2};
// Type 10 has no count field; the number of devices follows from the length, (0Ah - 4) / 2 = 3. In
// each pair, bit 7 of the first byte means enabled and the low bits give the type, so 83h is an
// enabled video device. The LAN device names string 2 although it is the third device, since the
// sound device uses none.
constexpr CHAR8 mNbDevicesStrings[] = "Onboard Video\0Onboard LAN\0";

constexpr UINT8 mNbTouchPad[] = {21, 0x07, W16(0x000C), 0x07, 0x04, 2};

// The battery keeps the 2.1 layout: no SBDS fields after the maximum error.
constexpr UINT8 mNbBattery[] = {22, 0x10, W16(0x000D), 1, 2, 3, 4, 5, 0x06, W16(4400), W16(10800), 6, 0xFF};
// Chemistry is the code 06h, lithium-ion, and no string. Without the later fields there is no
// capacity multiplier either, so 4400 stands as it is, in mWh, beside a design voltage of 10800
// mV.
constexpr CHAR8 mNbBatteryStrings[] = "Rear\0Kestrel Cells\0" "11/04/2004\0" "0123\0KB-4400\0" "1.0\0";

// Probes and a fan of the 2.2 lengths: no nominal value, no nominal speed.
constexpr UINT8 mNbVoltage[] = {26,          0x14,        W16(0x000E), 1,           0x63,        W16(1750),
                                W16(700),    W16(0x8000), W16(0x8000), W16(0x8000), D32(0x00000000)};
// Voltage limits are in millivolts, so the range is 0.700 V to 1.750 V, and 8000h marks a value as
// unknown. The byte 63h packs two fields: the upper three bits are 3 (status OK) and the lower
// five are 3 (processor).
constexpr CHAR8 mNbVoltageStrings[] = "CPU Core\0";
// Temperature probe handle FFFFh means that no probe is linked. Cooling unit group 0 means that
// the fan belongs to no group, and 65h reads as status OK with type 5, a chip fan.
constexpr UINT8 mNbFan[] = {27, 0x0C, W16(0x000F), W16(0xFFFF), 0x65, 0, D32(0x00000000)};
constexpr UINT8 mNbThermal[] = {28,       0x16,     W16(0x0010), 1,         0x63,     W16(1050), W16(0),
                                W16(500), W16(30),  W16(0x8000), D32(0x00000000), W16(0x8000)};
// Temperatures count tenths of a degree but the resolution counts thousandths: 1050 is 105.0 C,
// 500 is 0.5 C and the tolerance 30 is 3.0 C. Unlike the voltage probe, this structure reaches the
// nominal value, which is the unknown marker 8000h.
constexpr CHAR8 mNbThermalStrings[] = "CPU Thermal\0";

// The asset tag is string 0, so the later strings are the set's fifth and sixth.
constexpr UINT8 mNbPower[] = {39,          0x16,        W16(0x0011), 1, 1, 2, 3, 4, 0, 5, 6, W16(0x8000), W16(0x11A2),
                              W16(0xFFFF), W16(0xFFFF), W16(0xFFFF)};
// The characteristics 11A2h split into bit fields: bits 13-10 are 4 (switching), bits 9-7 are 3
// (status OK), bits 6-3 are 4 (auto-switch), and bit 1 says present. Bit 0 is clear, so the unit
// is not hot-replaceable. The maximum power 8000h is unknown, and the three FFFFh handles link no
// probe or fan.
constexpr CHAR8 mNbPowerStrings[] = "Bay 1\0PS-6311\0Ostrel Power\0SN0001\0PS6311-A\0A1\0";

// All three tables share this end marker and need it last, because readers stop at type 127. Its
// handle 0FFFh lies above every other handle used here, so it stays unique in each table.
constexpr UINT8 mEnd[] = {127, 0x04, W16(0x0FFF)};

// Order matters: structures of one type are numbered from 0 as they appear in the table, so the
// keyboard port is type 8 number 0 and the IDE header number 6. A port inserted between them
// renumbers those after it.
constexpr SAMPLE_STRUCTURE mNotebook[] = {
    SAMPLE(mNbBios, mNbBiosStrings),
    SAMPLE(mNbPortKeyboard, mNbPortKeyboardStrings),
    SAMPLE(mNbPortMouse, mNbPortMouseStrings),
    SAMPLE(mNbPortSerial, mNbPortSerialStrings),
    SAMPLE(mNbPortParallel, mNbPortParallelStrings),
    SAMPLE(mNbPortUsb, mNbPortUsbStrings),
    SAMPLE(mNbPortHeadphone, mNbPortHeadphoneStrings),
    SAMPLE(mNbPortIde, mNbPortIdeStrings),
    SAMPLE(mNbOem, mNoStrings),
    SAMPLE(mNbSlotCardBus, mNbSlotCardBusStrings),
    SAMPLE(mNbSlotMiniPci, mNbSlotMiniPciStrings),
    SAMPLE(mNbDevices, mNbDevicesStrings),
    SAMPLE(mNbTouchPad, mNoStrings),
    SAMPLE(mNbBattery, mNbBatteryStrings),
    SAMPLE(mNbVoltage, mNbVoltageStrings),
    SAMPLE(mNbFan, mNoStrings),
    SAMPLE(mNbThermal, mNbThermalStrings),
    SAMPLE(mNbPower, mNbPowerStrings),
    SAMPLE(mEnd, mNoStrings),
};
// Byte 1 of every structure is a length typed by hand, and readers add it to the structure's start
// to find the strings. The arrays are constexpr so that this check runs in the compiler and a
// failed one stops the build.
static_assert(SampleLengthsMatch(mNotebook, ARRAY_SIZE(mNotebook)), "notebook length bytes");

// ---- A two-socket server of SMBIOS 3.7 ----

constexpr UINT8 mSvSystem[] = {1,    0x1B, W16(0x0000), 1,    2,    3,    4,    0x11, 0x22, 0x33, 0x44, 0x55,
                               0x66, 0x77, 0x88,        0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00, 0x06,
                               5,    6};
// From SMBIOS 2.6 on, the first three UUID fields are little-endian, so the bytes above read
// 44332211-6655-8877-99AA-BBCCDDEEFF00. A decoder that prints them in plain byte order shows
// 11223344 first.
constexpr CHAR8 mSvSystemStrings[] = "Brannock\0BR-2200\0" "01\0BR22A0077\0BR-2200-SKU\0BR\0";

// A SAS back-plane connector and SATA headers: connector 22h and the SAS and SATA port types.
constexpr UINT8 mSvPortSas[] = {8, 0x09, W16(0x0100), 1, 0x22, 0, 0x00, 0x21};
constexpr CHAR8 mSvPortSasStrings[] = "SAS0\0";
constexpr UINT8 mSvPortSata[] = {8, 0x09, W16(0x0101), 1, 0x22, 0, 0x00, 0x20};
constexpr CHAR8 mSvPortSataStrings[] = "SATA0\0";
constexpr UINT8 mSvPortBmc[] = {8, 0x09, W16(0x0102), 1, 0x00, 2, 0x0B, 0x1F};
constexpr CHAR8 mSvPortBmcStrings[] = "J9\0BMC LAN\0";
constexpr UINT8 mSvPortUsb[] = {8, 0x09, W16(0x0103), 1, 0x12, 0, 0x00, 0x10};
constexpr CHAR8 mSvPortUsbStrings[] = "USB3_INT\0";

constexpr UINT8 mSvOem[] = {0xC0, 0x06, W16(0x0104), 0x5A, 0xA5};

// Slots of the 3.5 layout: width, peer count 0, slot information, physical width, pitch, height. A
// Gen 4 slot, an empty slot whose firmware leaves bus and device/function at FFh, an M.2 socket.
constexpr UINT8 mSvSlotGen4[] = {9,           0x18, W16(0x0110), 1,    0xBD, 0x0D, 0x04, 0x04, W16(0x0001),
                                 0x04,        0x03, W16(0x0000), 0x17, 0x00, 16,   0,    0x04, 0x0D,
                                 W16(0x07D0), 0x01};
// With peer count 0, the five bytes from slot information to height follow directly: 13h + 5 =
// 18h, the length. Peers would push them further back. The pitch 07D0h is 2000 hundredths of a
// millimetre, 20 mm.
constexpr CHAR8 mSvSlotGen4Strings[] = "CPU1_SLOT1 PCI-E 4.0 X16\0";
constexpr UINT8 mSvSlotEmpty[] = {9,           0x18, W16(0x0111), 1,    0xB5, 0x0B, 0x03, 0x03, W16(0x0002),
                                  0x04,        0x01, W16(0x0000), 0xFF, 0xFF, 8,    0,    0x03, 0x0B,
                                  W16(0x07D0), 0x01};
constexpr CHAR8 mSvSlotEmptyStrings[] = "CPU1_SLOT2 PCI-E 3.0 X8\0";
constexpr UINT8 mSvSlotM2[] = {9,           0x18, W16(0x0112), 1,    0x17, 0x0A, 0x04, 0x03, W16(0x0003),
                               0x04,        0x02, W16(0x0001), 0x3A, 0x08, 4,    0,    0x00, 0x0A,
                               W16(0x0000), 0x00};
// This socket is on PCI segment 1. Device and function share a byte, the device in the upper five
// bits: 08h is device 1, function 0, giving the address 0001:3A:01.0.
constexpr CHAR8 mSvSlotM2Strings[] = "M.2_SSD\0";

// The old on-board device structure with one device, beside the new ones.
constexpr UINT8 mSvDevices[] = {10, 0x06, W16(0x0120), 0x83, 1};
constexpr CHAR8 mSvDevicesStrings[] = "BMC VGA\0";

// Additional information: one structure with no entries, one with an entry on the Gen 4 slot.
constexpr UINT8 mSvInfoEmpty[] = {40, 0x05, W16(0x0130), 0};
// The entry's own length, 6, covers five fixed bytes and a one-byte value, and 5 + 6 gives the
// structure length 0Bh. It refers to offset 05h of handle 0110h, the slot type byte of the Gen 4
// slot, so that handle must stay in step with mSvSlotGen4.
constexpr UINT8 mSvInfo[] = {40, 0x0B, W16(0x0131), 1, 6, W16(0x0110), 0x05, 1, 0x00};
constexpr CHAR8 mSvInfoStrings[] = "Riser 1\0";

constexpr UINT8 mSvLan1[] = {41, 0x0B, W16(0x0140), 1, 0x85, 1, W16(0x0000), 0x65, 0x00};
constexpr CHAR8 mSvLan1Strings[] = "Onboard LAN1\0";
// Both LAN devices are functions of one controller, 65:00.0 and 65:00.1, and the instance number 2
// tells this one from the first.
constexpr UINT8 mSvLan2[] = {41, 0x0B, W16(0x0141), 1, 0x85, 2, W16(0x0000), 0x65, 0x01};
constexpr CHAR8 mSvLan2Strings[] = "Onboard LAN2\0";
constexpr UINT8 mSvVga[] = {41, 0x0B, W16(0x0142), 1, 0x83, 1, W16(0x0000), 0x03, 0x00};
constexpr CHAR8 mSvVgaStrings[] = "Onboard VGA\0";
// Bit 7 of the type byte is clear, so this SATA controller is disabled, unlike the other type 41
// devices. B8h is device 17h, function 0.
constexpr UINT8 mSvSata[] = {41, 0x0B, W16(0x0143), 1, 0x09, 1, W16(0x0000), 0x00, 0xB8};
constexpr CHAR8 mSvSataStrings[] = "Onboard SATA\0";

// A TPM (type 43), which the views do not decode, between the device and the management structures.
constexpr UINT8 mSvTpm[] = {43,   0x1F, W16(0x0150), 'V', 'R', 'N', 0, 2, 0, D32(0x00070002), D32(0x00000000), 1,
                            Q64(0x0000000000000010ULL), D32(0x00000000)};
constexpr CHAR8 mSvTpmStrings[] = "TPM 2.0\0";

constexpr UINT8 mSvCpuTemp[] = {28,       0x16,     W16(0x0160), 1,         0x63,     W16(1000), W16(0),
                                W16(10),  W16(20),  W16(100),    D32(0x00000000), W16(0x8000)};
constexpr CHAR8 mSvCpuTempStrings[] = "CPU1 Temp\0";
// The minimum is unknown while the maximum is 45.0 C and the nominal value 25.0 C, so each limit
// has to be tested against 8000h by itself. The OEM field is nonzero here, where the other probes
// hold zero.
constexpr UINT8 mSvInletTemp[] = {28,      0x16,     W16(0x0161), 1,         0x67,     W16(450),  W16(0x8000),
                                  W16(10), W16(30),  W16(0x8000), D32(0x12345678), W16(250)};
constexpr CHAR8 mSvInletTempStrings[] = "Inlet Temp\0";
constexpr UINT8 mSvPsuVoltage[] = {26,          0x16,        W16(0x0162), 1,           0x6A,        W16(12600),
                                   W16(11400),  W16(10),     W16(0x8000), W16(0x8000), D32(0x00000000), W16(12000)};
// Resolution is in tenths of a millivolt while the limits are in whole ones: 10 means 1 mV, and
// 11400 to 12600 is 11.4 V to 12.6 V.
constexpr CHAR8 mSvPsuVoltageStrings[] = "PSU1 12V\0";
// The probe handle 0161h links this fan to the inlet temperature. Its nominal speed field is
// present but unknown, whereas the power supply fan below gives 9000 rpm and links no probe.
constexpr UINT8 mSvFan[] = {27, 0x0F, W16(0x0163), W16(0x0161), 0x66, 1, D32(0x00000000), W16(0x8000), 1};
constexpr CHAR8 mSvFanStrings[] = "FAN1\0";
constexpr UINT8 mSvPsuFan[] = {27, 0x0F, W16(0x0164), W16(0xFFFF), 0x67, 2, D32(0x00000000), W16(9000), 1};
constexpr CHAR8 mSvPsuFanStrings[] = "PSU1 Fan\0";

constexpr UINT8 mSvSensors[] = {34, 0x0B, W16(0x0170), 1, 0x0C, D32(0x00000295), 0x03};
constexpr CHAR8 mSvSensorsStrings[] = "W83781D\0";
// Lower and upper limits alternate, from non-critical through critical to non-recoverable. They
// take the unit of the probe they are tied to: for the CPU temperature, 50 and 850 are 5.0 C and
// 85.0 C.
constexpr UINT8 mSvThresholds[] = {36, 0x10, W16(0x0171), W16(50), W16(850), W16(20), W16(950), W16(10),
                                   W16(1000)};
// A component ties three handles together: the monitoring device 0170h, the probe 0160h and the
// thresholds 0171h. Renumbering any of those structures means changing it here too; the fan's
// component below has FFFFh because it has no thresholds.
constexpr UINT8 mSvCpuComponent[] = {35, 0x0B, W16(0x0172), 1, W16(0x0170), W16(0x0160), W16(0x0171)};
constexpr CHAR8 mSvCpuComponentStrings[] = "CPU1 Temp Sensor\0";
constexpr UINT8 mSvFanComponent[] = {35, 0x0B, W16(0x0173), 1, W16(0x0170), W16(0x0163), W16(0xFFFF)};
constexpr CHAR8 mSvFanComponentStrings[] = "FAN1 Sensor\0";

// Bit 0 of the base address 0CA3h is a flag for I/O space, not part of the address. The real
// lowest bit comes from the modifier byte, 0 here, so the interface sits at port 0CA2h. The
// revision 20h is BCD for 2.0.
constexpr UINT8 mSvIpmi[] = {38, 0x12, W16(0x0180), 0x01, 0x20, 0x20, 0xFF, Q64(0x0000000000000CA3ULL), 0x00, 0x00};

// Unlike the notebook's supply, this one links its voltage probe (0162h) and its fan (0164h),
// leaving the current probe at FFFFh. Bit 0 of 11A3h marks it hot-replaceable, and the maximum
// power is 800 W.
constexpr UINT8 mSvPsu1[] = {39,          0x16,        W16(0x0190), 1, 1, 2, 3, 4, 5, 6, 7, W16(800), W16(0x11A3),
                             W16(0x0162), W16(0x0164), W16(0xFFFF)};
constexpr CHAR8 mSvPsu1Strings[] = "PSU1\0PWS-801\0Brannock Power\0BP0801A0001\0N/A\0PWS-801-1R\0" "1.0\0";
// The characteristics 1223h differ from those of the first supply in the status: bits 9-7 are 4,
// non-critical, instead of 3, OK. The supply is still present and hot-replaceable, but links no
// probe or fan.
constexpr UINT8 mSvPsu2[] = {39,          0x16,        W16(0x0191), 1, 1, 2, 3, 4, 5, 6, 7, W16(800), W16(0x1223),
                             W16(0xFFFF), W16(0xFFFF), W16(0xFFFF)};
constexpr CHAR8 mSvPsu2Strings[] = "PSU2\0PWS-801\0Brannock Power\0BP0801A0002\0N/A\0PWS-801-1R\0" "1.0\0";

constexpr SAMPLE_STRUCTURE mServer[] = {
    SAMPLE(mSvSystem, mSvSystemStrings),
    SAMPLE(mSvPortSas, mSvPortSasStrings),
    SAMPLE(mSvPortSata, mSvPortSataStrings),
    SAMPLE(mSvPortBmc, mSvPortBmcStrings),
    SAMPLE(mSvPortUsb, mSvPortUsbStrings),
    SAMPLE(mSvOem, mNoStrings),
    SAMPLE(mSvSlotGen4, mSvSlotGen4Strings),
    SAMPLE(mSvSlotEmpty, mSvSlotEmptyStrings),
    SAMPLE(mSvSlotM2, mSvSlotM2Strings),
    SAMPLE(mSvDevices, mSvDevicesStrings),
    SAMPLE(mSvInfoEmpty, mNoStrings),
    SAMPLE(mSvInfo, mSvInfoStrings),
    SAMPLE(mSvLan1, mSvLan1Strings),
    SAMPLE(mSvLan2, mSvLan2Strings),
    SAMPLE(mSvVga, mSvVgaStrings),
    SAMPLE(mSvSata, mSvSataStrings),
    SAMPLE(mSvTpm, mSvTpmStrings),
    SAMPLE(mSvCpuTemp, mSvCpuTempStrings),
    SAMPLE(mSvInletTemp, mSvInletTempStrings),
    SAMPLE(mSvPsuVoltage, mSvPsuVoltageStrings),
    SAMPLE(mSvFan, mSvFanStrings),
    SAMPLE(mSvPsuFan, mSvPsuFanStrings),
    SAMPLE(mSvSensors, mSvSensorsStrings),
    SAMPLE(mSvThresholds, mNoStrings),
    SAMPLE(mSvCpuComponent, mSvCpuComponentStrings),
    SAMPLE(mSvFanComponent, mSvFanComponentStrings),
    SAMPLE(mSvIpmi, mNoStrings),
    SAMPLE(mSvPsu1, mSvPsu1Strings),
    SAMPLE(mSvPsu2, mSvPsu2Strings),
    SAMPLE(mEnd, mNoStrings),
};
static_assert(SampleLengthsMatch(mServer, ARRAY_SIZE(mServer)), "server length bytes");

// ---- A notebook of SMBIOS 3.2 ----

// A headphone jack (connector 1Fh), USB-C and HDMI (connector FFh, the video port type 1Ch).
constexpr UINT8 mLtPortAudio[] = {8, 0x09, W16(0x0001), 1, 0x00, 2, 0x1F, 0x1D};
constexpr CHAR8 mLtPortAudioStrings[] = "JAUD1\0Headphone/Mic\0";
constexpr UINT8 mLtPortUsbC[] = {8, 0x09, W16(0x0002), 1, 0x00, 2, 0xFF, 0x10};
constexpr CHAR8 mLtPortUsbCStrings[] = "JUSBC1\0USB-C\0";
constexpr UINT8 mLtPortHdmi[] = {8, 0x09, W16(0x0003), 1, 0x00, 2, 0xFF, 0x1C};
constexpr CHAR8 mLtPortHdmiStrings[] = "JHDMI1\0HDMI\0";

constexpr UINT8 mLtOem[] = {0x85, 0x05, W16(0x0004), 0x01};

// M.2 sockets of the 3.2 layout (width, no peers).
constexpr UINT8 mLtSlotSsd[] = {9,    0x13, W16(0x0005), 1,    0x17, 0x0A, 0x04, 0x03, W16(0x0000), 0x04,
                                0x02, W16(0x0000), 0x02, 0x00, 4,    0};
constexpr CHAR8 mLtSlotSsdStrings[] = "M.2 SSD\0";
// Bus 03h with an x1 link (width code 08h, one data lane). At length 13h the structure ends with
// the peer count, so a view has to stop before slot information and pitch.
constexpr UINT8 mLtSlotWlan[] = {9,    0x13, W16(0x0006), 1,    0x15, 0x08, 0x04, 0x03, W16(0x0001), 0x04,
                                 0x00, W16(0x0000), 0x03, 0x00, 1,    0};
constexpr CHAR8 mLtSlotWlanStrings[] = "M.2 WLAN\0";

// A touch pad on an interface newer than the names (09h).
constexpr UINT8 mLtTouchPad[] = {21, 0x07, W16(0x0007), 0x07, 0x09, 2};

// Date and serial number in their SBDS fields (strings 0), the chemistry in the SBDS string.
constexpr UINT8 mLtBattery[] = {22,          0x1A,        W16(0x0008), 1,          2, 0, 0, 3, 0x02, W16(5600),
                                W16(11400),  4,           0x01,        W16(0x1234), W16(0x54CF), 5, 0x01,
                                D32(0x00000000)};
// The packed SBDS date 54CFh holds the year since 1980 in bits 15-9 (42), the month in bits 8-5
// (6) and the day in bits 4-0 (15): 15 June 2022. The chemistry code is 02h, unknown, so string 5,
// "LiP", is what names it. The multiplier 1 leaves the capacity at 5600 mWh.
constexpr CHAR8 mLtBatteryStrings[] = "Front\0Kestrel\0KB-5600\0" "1.1\0LiP\0";

constexpr UINT8 mLtDdh[] = {0xDD, 0x0A, W16(0x0009), 0x01, 0x00, 0x10, 0x00, 0x00, 0x00};

constexpr UINT8 mLtCpuTemp[] = {28,       0x16,     W16(0x000A), 1,         0x63,     W16(1050), W16(0),
                                W16(10),  W16(10),  W16(100),    D32(0x00000000), W16(0x8000)};
constexpr CHAR8 mLtCpuTempStrings[] = "CPU\0";
constexpr UINT8 mLtSkinTemp[] = {28,       0x16,     W16(0x000B), 1,         0x67,     W16(600),  W16(0),
                                 W16(10),  W16(20),  W16(200),    D32(0x00000000), W16(350)};
constexpr CHAR8 mLtSkinTempStrings[] = "Skin\0";
constexpr UINT8 mLtFan[] = {27, 0x0F, W16(0x000C), W16(0x000A), 0x63, 1, D32(0x00000000), W16(5200), 1};
constexpr CHAR8 mLtFanStrings[] = "CPU Fan\0";

// The reference is to offset 05h of handle 0005h, the slot type of the SSD socket, as in the
// server's table.
constexpr UINT8 mLtInfo[] = {40, 0x0B, W16(0x000D), 1, 6, W16(0x0005), 0x05, 1, 0x01};
constexpr CHAR8 mLtInfoStrings[] = "PCIe x4 NVMe\0";

constexpr UINT8 mLtVideo[] = {41, 0x0B, W16(0x000E), 1, 0x83, 1, W16(0x0000), 0x00, 0x10};
constexpr CHAR8 mLtVideoStrings[] = "Onboard IGD\0";
// FBh splits into device 1Fh and function 3, so the address is 00:1F.3; the video device's 10h is
// 00:02.0.
constexpr UINT8 mLtAudio[] = {41, 0x0B, W16(0x000F), 1, 0x87, 1, W16(0x0000), 0x00, 0xFB};
constexpr CHAR8 mLtAudioStrings[] = "Onboard Audio\0";

constexpr SAMPLE_STRUCTURE mLaptop[] = {
    SAMPLE(mLtPortAudio, mLtPortAudioStrings),
    SAMPLE(mLtPortUsbC, mLtPortUsbCStrings),
    SAMPLE(mLtPortHdmi, mLtPortHdmiStrings),
    SAMPLE(mLtOem, mNoStrings),
    SAMPLE(mLtSlotSsd, mLtSlotSsdStrings),
    SAMPLE(mLtSlotWlan, mLtSlotWlanStrings),
    SAMPLE(mLtTouchPad, mNoStrings),
    SAMPLE(mLtBattery, mLtBatteryStrings),
    SAMPLE(mLtDdh, mNoStrings),
    SAMPLE(mLtCpuTemp, mLtCpuTempStrings),
    SAMPLE(mLtSkinTemp, mLtSkinTempStrings),
    SAMPLE(mLtFan, mLtFanStrings),
    SAMPLE(mLtInfo, mLtInfoStrings),
    SAMPLE(mLtVideo, mLtVideoStrings),
    SAMPLE(mLtAudio, mLtAudioStrings),
    SAMPLE(mEnd, mNoStrings),
};
static_assert(SampleLengthsMatch(mLaptop, ARRAY_SIZE(mLaptop)), "laptop length bytes");

// Builds a table by appending each structure's formatted bytes and then its string set, with no
// padding between structures. Nothing is added: the closing double NULs come from the string
// arrays and the end marker from the last element of Structures. A Count of 0 gives an empty
// table.
std::vector<UINT8> TableOf(const SAMPLE_STRUCTURE *Structures, UINTN Count) {
  std::vector<UINT8> Table;
  for (UINTN Index = 0; Index < Count; Index++) {
    Table.insert(Table.end(), Structures[Index].Formatted, Structures[Index].Formatted + Structures[Index].FormattedSize);
    Table.insert(Table.end(), Structures[Index].Strings, Structures[Index].Strings + Structures[Index].StringsSize);
  }
  return Table;
}

}  // namespace

// Each call builds the tables anew. The version travels beside the table because the structures
// themselves do not carry it; it has to suit the structure lengths used above.
std::vector<VIEW_DUMP> ViewDumps() {
  return {
      {"notebook-2.3", {2, 3, 0}, TableOf(mNotebook, ARRAY_SIZE(mNotebook))},
      {"server-3.7", {3, 7, 0}, TableOf(mServer, ARRAY_SIZE(mServer))},
      {"notebook-3.2", {3, 2, 0}, TableOf(mLaptop, ARRAY_SIZE(mLaptop))},
  };
}
