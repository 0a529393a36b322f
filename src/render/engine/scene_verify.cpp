// Development aids: the display-list verifier and the VIF1 state dumper. Nothing in the program
// calls them; they print to the debug output.
#include <cstring>

#include "core/debug_output.h"
#include "platform/dma/dmac.h"
#include "platform/ee/arena.h"
#include "platform/vif/vif.h"
#include "render/engine/scene.h"

namespace {

// Both walkers use this as the size of their return stack, matching the two return-address
// registers, ASR0 and ASR1, that the dumper prints for the channel.
constexpr u32 kMaxCallDepth = 2;
// Bounds both walks, so a chain that links back into itself still ends after 1,048,576 tags.
constexpr u32 kMaxTags = 1u << 20;
// A tag's payload is printed from a copy of at most this many words.
constexpr u32 kMaxPayloadWords = 1u << 16;
// One buffer shared by every Gather call: its contents hold only until the next tag is gathered.
// The words beyond the payload limit leave room for the tag's own two VIF words in front.
u32 gWords[kMaxPayloadWords + 4];

// Indexed by the three ID bits of a DMA tag (bits 28 to 30), so the order is fixed by the hardware
// encoding.
const char* const kTagNames[8] = {"REFE", "CNT", "NEXT", "REF", "REFS", "CALL", "RET", "END"};

// The low two bits of the format give the element size and the next two the element count less
// one: command 0x6C gives 12, V4_32. The null entries are size 3 with fewer than four elements,
// which has no defined format.
const char* UnpackName(u32 format) {
  static const char* const kNames[16] = {"S_32",  "S_16",  "S_8",  nullptr, "V2_32", "V2_16", "V2_8", nullptr,
                                         "V3_32", "V3_16", "V3_8", nullptr, "V4_32", "V4_16", "V4_8", "V4_5"};
  return kNames[format & 15] ? kNames[format & 15] : "UNKNOWN UNPACK format";
}

// Words a VIF code takes with its data.
u32 CodeWords(u32 code) {
  const u32 cmd = (code >> 24) & 0x7F, num = (code >> 16) & 0xFF, imm = code & 0xFFFF;
  if ((cmd & 0x60) == 0x60) {
    // A count of 0 stands for 256. Data is rounded up to whole words: V3_8 with a count of 3 is 24
    // x 3 = 72 bits, so 3 words, and 4 with the code itself. V4_5 packs its four fields into 16
    // bits, hence the special case.
    const u32 vn = (cmd >> 2) & 3, vl = cmd & 3, n = num ? num : 256;
    const u32 bits = (vn == 3 && vl == 3) ? 16 : (32u >> vl) * (vn + 1);
    return 1 + (bits * n + 31) / 32;
  }
  switch (cmd) {
    case vif::cmd::kStmask:
      return 2;
    case vif::cmd::kStrow:
    case vif::cmd::kStcol:
      return 5;
    case vif::cmd::kMpg:
      // MPG counts 64-bit instructions, two words each, and 0 means 256, giving 513 words with the
      // code.
      return 1 + (num ? num : 256) * 2;
    case vif::cmd::kDirect:
    case vif::cmd::kDirecthl:
      // The immediate counts quadwords, and 0 means 65536.
      return 1 + (imm ? imm : 65536) * 4;
    default:
      return 1;
  }
}

// Null means the command is unknown and makes the caller stop. Command 0x12 has a name of its own,
// so the walk steps over it as a single word and goes on.
const char* CodeName(u32 cmd) {
  switch (cmd) {
    case vif::cmd::kNop:
      return "NOP";
    case vif::cmd::kStcycl:
      return "STCYCL";
    case vif::cmd::kOffset:
      return "OFFSET";
    case vif::cmd::kBase:
      return "BASE";
    case vif::cmd::kItop:
      return "ITOP";
    case vif::cmd::kStmod:
      return "STMOD";
    case vif::cmd::kMskpath3:
      return "MSKPATH3";
    case vif::cmd::kMark:
      return "MARK";
    case vif::cmd::kFlushe:
      return "FLUSHE";
    case vif::cmd::kFlush:
      return "FLUSH";
    case vif::cmd::kFlusha:
      return "FLUSHA";
    case vif::cmd::kMscal:
      return "MSCAL";
    case vif::cmd::kMscalf:
      return "MSCALF";
    case vif::cmd::kMscnt:
      return "MSCNT";
    case vif::cmd::kStmask:
      return "STMASK";
    case vif::cmd::kStrow:
      return "STROW";
    case vif::cmd::kStcol:
      return "STCOL";
    case vif::cmd::kMpg:
      return "MPG";
    case vif::cmd::kDirect:
      return "DIRECT";
    case vif::cmd::kDirecthl:
      return "DIRECTHL";
    case 0x12:
      return "UNKNOWN";
    default:
      return nullptr;
  }
}

// The tag's two VIF words and `qwords` of payload at `data`, as one stream of words.
u32 Gather(const u64* tag, const void* data, u32 qwords) {
  u32 n = 0;
  std::memcpy(gWords, reinterpret_cast<const u32*>(tag) + 2, 8);
  n = 2;
  u32 words = qwords * 4;
  // A tag can announce up to 65535 quadwords, or 262140 words, so a long payload is cut here to
  // fit gWords. Only the printing is shortened; SceneVerify still counts the full size.
  if (words > kMaxPayloadWords) words = kMaxPayloadWords;
  if (data && words) std::memcpy(gWords + n, data, words * 4);
  return n + (data ? words : 0);
}

// Hexadecimal digits of a value, as the dumper prints them.
const char* Hex(u32 v) {
  // Four buffers are used in turn, so up to four results can appear in one print call; a fifth
  // call overwrites the first.
  static char text[4][9];
  static int which = 0;
  char* out = text[which++ & 3];
  for (int i = 7; i >= 0; --i) {
    out[i] = "0123456789ABCDEF"[v & 15];
    v >>= 4;
  }
  out[8] = '\0';
  return out;
}

}  // namespace

// The first word must be a VIF code, since each call starts decoding afresh. From there CodeWords
// gives the distance to the next code; a code whose data runs past `count` simply ends the loop.
void SceneVerifyPrintVifCodes(const u32* words, u32 count) {
  u32 i = 0;
  while (i < count) {
    const u32 code = words[i];
    // Masking with 0x7F drops the interrupt bit, so a code that raises an interrupt decodes like
    // any other.
    const u32 cmd = (code >> 24) & 0x7F;
    if ((cmd & 0x60) == 0x60) {
      DebugPrintf("UNPACK(%s,%d)\n", UnpackName(cmd & 15), static_cast<int>((code >> 16) & 0xFF));
    } else if (const char* name = CodeName(cmd)) {
      DebugPrintf("%s\n", name);
    } else {
      // The length of an unknown code can't be known, so the next code can't be found and the
      // decoding ends. The printed address is the byte offset within `words`.
      DebugPrintf("SceneVerify - UNKNOWN VIFCODE ENCOUNTERED - cmd = %d address = %X\n", static_cast<int>(cmd), i * 4);
      return;
    }
    i += CodeWords(code);
  }
}

// Follows the chain as the DMA controller would, printing each tag and decoding its payload. The
// result counts payload bytes only, not the tags, and an early stop returns the sum so far.
s32 SceneVerify(const void* chain) {
  u32 address = chain ? ee::ToPhysical(chain) : 0;
  u32 stack[kMaxCallDepth] = {};
  u32 depth = 0;
  s32 tags = 0;
  u32 bytes = 0;
  while (tags < static_cast<s32>(kMaxTags)) {
    // Bit 31 of a DMA address selects the scratchpad, so such addresses skip the main-memory range
    // check and are left to PhysicalToHost.
    if ((address & 0x0FFFFFF0u) >= ee::kArenaSize && !(address & 0x80000000u)) {
      DebugPrintf("SceneVerify - DMATAG address is outside 32meg range - id = %d address = %X\n", tags, address);
      return static_cast<s32>(bytes);
    }
    const u64* tag = static_cast<const u64*>(ee::PhysicalToHost(address & ~15u, 16));
    if (!tag) {
      DebugPrintf("SceneVerify - DMATAG address is outside 32meg range - id = %d address = %X\n", tags, address);
      return static_cast<s32>(bytes);
    }
    ++tags;
    // The low half of a tag holds the quadword count and the ID, the high half the address. For
    // example, 0x0012345030000003 is a REF to 0x00123450 with 3 quadwords.
    const u32 qwc = static_cast<u32>(tag[0] & 0xFFFF), id = static_cast<u32>(tag[0] >> 28) & 7;
    const u32 addr = static_cast<u32>(tag[0] >> 32) & 0xFFFFFFF0u;
    DebugPrintf("DMATAG TAGID_%s\n", kTagNames[id]);
    const void* data = nullptr;
    // REF, REFS and REFE point at data elsewhere; the other tags carry it right behind themselves.
    // With a count of 0 one byte is asked for, and Gather then copies nothing.
    if (id == dma::tag::kRef || id == dma::tag::kRefs || id == dma::tag::kRefe)
      data = ee::PhysicalToHost(addr, qwc != 0 ? qwc * 16 : 1);
    else
      data = ee::PhysicalToHost((address & ~15u) + 16, qwc != 0 ? qwc * 16 : 1);
    SceneVerifyPrintVifCodes(gWords, Gather(tag, data, qwc));
    bytes += qwc * 16;
    // The address past the tag and its inline data: a tag at 0x1000 with 3 quadwords gives 0x1040.
    // CNT continues there and CALL saves it as its return address.
    const u32 after = (address & ~15u) + 16 + qwc * 16;
    switch (id) {
      case dma::tag::kCnt:
        address = after;
        break;
      case dma::tag::kNext:
        address = addr;
        break;
      case dma::tag::kRef:
      case dma::tag::kRefs:
        // The data lies elsewhere, so the next tag follows this one directly, whatever the
        // quadword count.
        address = (address & ~15u) + 16;
        break;
      case dma::tag::kCall:
        // A third nested CALL ends the walk without a message; its own payload has already been
        // printed and counted.
        if (depth >= kMaxCallDepth) return static_cast<s32>(bytes);
        stack[depth++] = after;
        address = addr;
        break;
      case dma::tag::kRet:
        // With no caller to go back to, RET ends the transfer just as END does.
        if (depth == 0) {
          DebugPrintf("SceneVerify - SCENE Terminates correctly - %d tags\n", tags);
          return static_cast<s32>(bytes);
        }
        address = stack[--depth];
        break;
      default:  // END and REFE
        DebugPrintf("SceneVerify - SCENE Terminates correctly - %d tags\n", tags);
        return static_cast<s32>(bytes);
    }
  }
  return static_cast<s32>(bytes);
}

// Prints the registers first, then follows the chain from the channel's tag address, the next tag
// to be fetched. Unlike SceneVerify it shows just the two VIF words inside each tag, not the
// payload.
void SceneDumpVif1State() {
  const vif::Registers& r = vif::Vif1Instance().Regs();
  for (int i = 0; i < 4; ++i) DebugPrintf("VIF1_R%d:     0x%s Row filling data.\n", i, Hex(r.r[i]));
  for (int i = 0; i < 4; ++i) DebugPrintf("VIF1_C%d:     0x%s Column filling data.\n", i, Hex(r.c[i]));
  DebugPrintf("VIF1_CYCLE:  0x%s Data write cycle.\n", Hex(r.cycle));
  DebugPrintf("VIF1_MASK:   0x%s Write mask pattern.\n", Hex(r.mask));
  DebugPrintf("VIF1_MODE:   0x%s Addition processing mode.\n", Hex(r.mode));
  DebugPrintf("VIF1_ITOP:   0x%s ITOP value.\n", Hex(r.itop));
  DebugPrintf("VIF1_ITOPS:  0x%s Next ITOP value.\n", Hex(r.itops));
  DebugPrintf("VIF1_BASE:   0x%s Double buffer base.\n", Hex(r.base));
  DebugPrintf("VIF1_OFST:   0x%s Double buffer offset.\n", Hex(r.ofst));
  DebugPrintf("VIF1_TOP:    0x%s TOP value.\n", Hex(r.top));
  DebugPrintf("VIF1_TOPS:   0x%s Next TOP value.\n", Hex(r.tops));
  DebugPrintf("VIF1_MARK:   0x%s Mark value.\n", Hex(r.mark));
  DebugPrintf("VIF1_NUM:    0x%s Amount of untransferred data.\n", Hex(r.num));
  DebugPrintf("VIF1_CODE:   0x%s Last VIF code.\n", Hex(r.code));
  DebugPrintf("VIF1_STAT:   0x%s Status.\n", Hex(r.stat));
  DebugPrintf("VIF1_ERR:    0x%s Error mask.\n", Hex(r.err));
  DebugPrintf("GIF_STAT:    0x%s GIF Status.\n", Hex(dma::ReadRegister(dma::addr::kGifStat)));
  const u32 base = dma::addr::kChannelBase[1];
  static const char* const kNames[6] = {"CHCR", "MADR", "QWC", "TADR", "ASR0", "ASR1"};
  // Must stay in the same order as kNames, since one index picks both the label and the register.
  static const u32 kOffsets[6] = {dma::addr::kChcr, dma::addr::kMadr, dma::addr::kQwc,
                                  dma::addr::kTadr, dma::addr::kAsr0, dma::addr::kAsr1};
  for (int i = 0; i < 6; ++i) DebugPrintf("D1_%s:     0x%s\n", kNames[i], Hex(dma::ReadRegister(base + kOffsets[i])));
  u32 address = dma::ReadRegister(base + dma::addr::kTadr);
  u32 stack[kMaxCallDepth] = {};
  // The walk starts with an empty stack, whatever ASR0 and ASR1 hold, so a RET met before any CALL
  // ends it.
  u32 depth = 0;
  for (u32 n = 0; n < kMaxTags; ++n) {
    const u64* tag = static_cast<const u64*>(ee::PhysicalToHost(address & ~15u, 16));
    if (!tag) break;
    const u32 qwc = static_cast<u32>(tag[0] & 0xFFFF), id = static_cast<u32>(tag[0] >> 28) & 7;
    const u32 addr = static_cast<u32>(tag[0] >> 32) & 0xFFFFFFF0u;
    const u32 after = (address & ~15u) + 16 + qwc * 16;
    // The upper 64 bits of the tag are two VIF codes, the first in the low word. Either may carry
    // the interrupt bit, so both are tested.
    const u32 vif[2] = {static_cast<u32>(tag[1]), static_cast<u32>(tag[1] >> 32)};
    const char* irq = (vif[0] & vif::kInterruptBit) || (vif[1] & vif::kInterruptBit) ? " *** Interupt Set ***" : "";
    // Tested ahead of the switch, so the push further down can't write past the end of `stack`.
    if (id == dma::tag::kCall && depth >= kMaxCallDepth) {
      DebugPrintf("DMATAG_CALL Stack Overflow!\n");
      break;
    }
    switch (id) {
      case dma::tag::kRefe:
        DebugPrintf("DMATAG_REFE 0x%s%s\n", Hex(addr), irq);
        break;
      case dma::tag::kCnt:
        DebugPrintf("DMATAG_CNT %s\n", irq);
        break;
      case dma::tag::kNext:
        DebugPrintf("DMATAG_NEXT 0x%s%s\n", Hex(addr), irq);
        break;
      case dma::tag::kRef:
      case dma::tag::kRefs:
        DebugPrintf("DMATAG_REF  0x%s%s\n", Hex(addr), irq);
        break;
      case dma::tag::kCall:
        DebugPrintf("DMATAG_CALL 0x%s%s\n", Hex(addr), irq);
        break;
      case dma::tag::kRet:
        DebugPrintf("DMATAG_RET %s\n", irq);
        break;
      default:
        DebugPrintf("DMATAG_END %s\n", irq);
        break;
    }
    for (u32 w : vif) DebugPrintf("  0x%s\n", Hex(w));
    if (id == dma::tag::kEnd || id == dma::tag::kRefe) break;
    if (id == dma::tag::kCnt) address = after;
    if (id == dma::tag::kNext) address = addr;
    if (id == dma::tag::kRef || id == dma::tag::kRefs) address = (address & ~15u) + 16;
    if (id == dma::tag::kCall) {
      stack[depth++] = after;
      address = addr;
    }
    if (id == dma::tag::kRet) {
      if (depth == 0) break;
      address = stack[--depth];
    }
  }
  DebugPrintf("<Done>\n");
}
