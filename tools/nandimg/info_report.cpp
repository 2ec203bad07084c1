/*
 * Turns a finished Survey into a report in two forms, a JSON object for programs and labelled
 * lines for people. Neither form touches the flash: both take their facts from the Survey passed
 * in, so a field added to one usually belongs in the other too. The small helpers turn one part,
 * such as a checksum record or a list of blocks, into a value or a phrase. A missing optional
 * becomes null in the JSON, which keeps the top-level keys in place, and a phrase such as "none"
 * in the text.
 */
#include "info_report.h"

#include <cstdio>

namespace nandimg {
namespace {

// Null means the slot has no record at all. A record whose checksum could not be computed still
// gives an object, with "computed" null and "match" false, so a caller can tell the two cases
// apart.
nlohmann::json ChecksumJson(const std::optional<ChecksumRecord>& r) {
  if (!r) return nullptr;
  return {{"block", r->block},
          {"stored", r->stored},
          {"computed", r->computed ? nlohmann::json(*r->computed) : nlohmann::json(nullptr)},
          {"match", r->match()}};
}

// Any value other than the two named states counts as damaged, so a state added later shows as
// "damaged" until it gets its own case.
std::string_view CopyStateName(int state) {
  switch (state) {
    case SECURITY_COPY_VALID: return "valid";
    case SECURITY_COPY_ERASED: return "erased";
    default: break;
  }
  return "damaged";
}

nlohmann::json SecurityJson(const SecurityRecords& r) {
  nlohmann::json copies = nlohmann::json::array();
  for (const SecurityCopy& c : r.copies) {
    // Version and sequence are passed on only from a valid copy. For the other states they are
    // null, so that a reader cannot take them for recorded values.
    const bool valid = c.state == SECURITY_COPY_VALID;
    copies.push_back({{"block", c.block},
                      {"state", CopyStateName(c.state)},
                      {"version", valid ? nlohmann::json(c.version) : nlohmann::json(nullptr)},
                      {"sequence", valid ? nlohmann::json(c.sequence) : nlohmann::json(nullptr)}});
  }
  // The newest field is an index into copies and is negative when there is none, so it is tested
  // before it is used. The JSON gives that copy's block number, not the index.
  return {{"copies", copies},
          {"newest", r.newest < 0 ? nlohmann::json(nullptr) : nlohmann::json(r.copies[r.newest].block)},
          {"version", r.recorded}};
}

// The result has ten characters, padded with zeros: 4096 gives 0x00001000. With the terminator
// that takes 11 of the 16 bytes.
std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", v);
  return text;
}

// "5, 17, 300-302"
std::string Ranges(const std::vector<uint32_t>& blocks) {
  if (blocks.empty()) return "none";
  std::string out;
  // Each pass takes one run of consecutive numbers, from i to j. For 5, 17, 300, 301, 302 the
  // third pass starts at i = 2, moves j to 4, writes "300-302" and ends the loop with i = 5. The
  // list must be ascending for runs to join; a repeated number starts a new run.
  for (size_t i = 0; i < blocks.size();) {
    size_t j = i;
    while (j + 1 < blocks.size() && blocks[j + 1] == blocks[j] + 1) ++j;
    if (!out.empty()) out += ", ";
    out += std::to_string(blocks[i]);
    if (j > i) out += "-" + std::to_string(blocks[j]);
    i = j + 1;
  }
  return out;
}

}  // namespace

nlohmann::json info_json(const Survey& s) {
  nlohmann::json j;
  j["geometry"] = {{"blocks", s.geometry.dwNumBlocks},
                   {"sectors_per_block", s.geometry.wSectorsPerBlock},
                   {"bytes_per_sector", s.geometry.wDataBytesPerSector},
                   {"spare_bytes", s.spare_bytes}};
  j["bad_blocks"] = s.bad_blocks;
  j["reserved_blocks"] = s.reserved_blocks;
  // The addresses and the length stay plain numbers here, while the text form shows them in
  // hexadecimal.
  if (s.boot_cfg)
    j["boot_cfg"] = {{"boot_delay", s.boot_cfg->boot_delay},
                     {"launch_address", s.boot_cfg->launch_address},
                     {"image_start", s.boot_cfg->image_start},
                     {"image_length", s.boot_cfg->image_length},
                     {"reserved_size_mb", s.boot_cfg->reserved_size_mb}};
  else
    j["boot_cfg"] = nullptr;
  if (s.marker)
    j["marker"] = {{"block", s.marker->block}, {"slot", SlotName(s.marker->slot)}};
  else
    j["marker"] = nullptr;
  j["checksums"] = {{"1st", ChecksumJson(s.checksums[0])}, {"2nd", ChecksumJson(s.checksums[1])}};
  // Both values come from the same optional: without a boot slot they are null and false, so
  // "verified" cannot disagree with "slot".
  j["boot"] = {{"slot", s.boot_slot ? nlohmann::json(SlotName(*s.boot_slot)) : nlohmann::json(nullptr)},
               {"verified", s.boot_slot.has_value()}};
  j["regions"] = {{"boot_cfg", StateName(s.regions.boot_cfg)},
                  {"mboot", StateName(s.regions.mboot)},
                  {"bootlogo", StateName(s.regions.bootlogo)},
                  {"emergency", StateName(s.regions.emergency)}};
  j["bootable"] = s.bootable;
  j["security_record"] = SecurityJson(s.security);
  return j;
}

std::string info_text(const Survey& s) {
  std::string out;
  // Each call adds the newline itself, so the texts passed in carry none and the report ends with
  // one.
  auto line = [&](const std::string& text) { out += text + "\n"; };
  line("geometry:        " + std::to_string(s.geometry.dwNumBlocks) + " blocks x " +
       std::to_string(s.geometry.wSectorsPerBlock) + " sectors x " +
       std::to_string(s.geometry.wDataBytesPerSector) + " bytes (+" + std::to_string(s.spare_bytes) +
       " spare)");
  line("bad blocks:      " + Ranges(s.bad_blocks));
  line("reserved blocks: " + Ranges(s.reserved_blocks));
  if (s.boot_cfg) {
    const BootCfgFields& c = *s.boot_cfg;
    line("BootCfg:         boot delay " + std::to_string(c.boot_delay) + ", launch address " +
         Hex(c.launch_address) + ", image start " + Hex(c.image_start) + ", image length " +
         Hex(c.image_length) + ", reserved size " + std::to_string(c.reserved_size_mb) + " MiB");
  } else {
    line("BootCfg:         unreadable (ECC error in sector 0)");
  }
  line(s.marker ? "marker:          block " + std::to_string(s.marker->block) + " names \"" +
                      std::string(SlotName(s.marker->slot)) + "\""
                : "marker:          none");
  for (Slot slot : {Slot::kFirst, Slot::kSecond}) {
    // The slot's value is the array index, so kFirst has to stay 0 and kSecond 1 to agree with
    // "1st" and "2nd" in the JSON.
    const auto& r = s.checksums[static_cast<int>(slot)];
    std::string text = "checksum " + std::string(SlotName(slot)) + ":    ";
    if (!r) {
      text += "none";
    } else {
      // A checksum that could not be computed prints "unreadable" and also "(MISMATCH)", because
      // match() is false without a computed value.
      text += "block " + std::to_string(r->block) + ", stored " + Hex(r->stored) + ", computed " +
              (r->computed ? Hex(*r->computed) : std::string("unreadable")) +
              (r->match() ? " (match)" : " (MISMATCH)");
    }
    line(text);
  }
  line(s.boot_slot ? "boot:            slot \"" + std::string(SlotName(*s.boot_slot)) + "\" (verified)"
                   : "boot:            nothing bootable");
  line("regions:         BootCfg " + std::string(StateName(s.regions.boot_cfg)) + ", MBOOT " +
       std::string(StateName(s.regions.mboot)) + ", BOOTLOGO " + std::string(StateName(s.regions.bootlogo)) +
       ", EMERGENCY " + std::string(StateName(s.regions.emergency)));
  line(std::string("bootable:        ") + (s.bootable ? "yes" : "no"));
  const SecurityRecords& r = s.security;
  // Copies are numbered from 1 for the reader, but newest counts from 0: newest == 0 marks
  // "security copy 1".
  for (int i = 0; i < 2; ++i) {
    const SecurityCopy& c = r.copies[i];
    std::string text = "security copy " + std::to_string(i + 1) + ": block " + std::to_string(c.block) + ", " +
                       std::string(CopyStateName(c.state));
    if (c.state == SECURITY_COPY_VALID)
      text += ": version " + std::to_string(c.version) + ", sequence " + std::to_string(c.sequence) +
              (r.newest == i ? " (newest)" : "");
    line(text);
  }
  line(r.newest < 0 ? "security record: none (no valid copy: a package of any security version is taken)"
                    : "security record: version " + std::to_string(r.recorded));
  return out;
}

}  // namespace nandimg
