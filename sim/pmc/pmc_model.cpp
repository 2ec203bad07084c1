/*
 * Runs the PMC's protocol one byte at a time. receive() hands a byte to the sentence matcher or
 * the frame parser, depending on the mode; a good frame goes on to on_frame(), data blocks to
 * on_block(), and the finished image to on_image(), whose verdict travels back as the reply.
 * Counters and the latest results collect in status_ on the way. Nothing here locks or waits:
 * delays are only written into the reply for the caller to keep.
 */
#include "pmc_model.h"

#include <cstdio>

#include "platform/sys/debug_log.h"
#include "pmc_wire.h"
#include "received_image.h"

namespace sim::pmc {
namespace {

void log(const std::string& text) { plat::debug_log::write_line("[pmcsim] " + text); }

std::string hex32(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", v);
  return text;
}

PmcReply reply(char byte, double delay_ms = 0) { return PmcReply{std::string(1, byte), delay_ms}; }

}  // namespace

const char* mode_name(PmcMode mode) {
  return mode == PmcMode::kApplication ? "application mode" : "download mode";
}

PmcModel::PmcModel(PmcOptions options) : options_(std::move(options)) { set_faults(options_.faults); }

// Also restarts the count of syncs to ignore: with unanswered_syncs at 2, the next two syncs get
// no answer and the third gets kAck.
void PmcModel::set_faults(const PmcFaults& faults) {
  options_.faults = faults;
  syncs_left_unanswered_ = faults.unanswered_syncs;
}

bool PmcModel::set_heard_baud(unsigned baud) {
  if (status_.heard_baud == baud) return false;
  status_.heard_baud = baud;
  return true;
}

unsigned PmcModel::baud() const {
  return status_.mode == PmcMode::kApplication ? kApplicationBaud : kDownloadBaud;
}

void PmcModel::restart_image() {
  collector_.reset();
  blocks_seen_ = 0;
}

// Both matchers and the image under way are cleared, so nothing half received in one mode carries
// over to the other. The count of syncs still to ignore is kept.
void PmcModel::enter(PmcMode mode, const char* why) {
  status_.mode = mode;
  sentence_.reset();
  parser_.reset();
  restart_image();
  log(std::string(mode_name(mode)) + " (" + why + ")");
}

std::optional<PmcReply> PmcModel::receive(uint8_t byte, bool heard) {
  if (!heard) {
    ++status_.unheard_bytes;
    // Dropping partial matches keeps bytes from before and after the garbage from joining into one
    // sentence or frame.
    sentence_.reset();
    parser_.reset();
    return std::nullopt;
  }
  if (status_.mode == PmcMode::kApplication) {
    if (sentence_.feed(byte)) {
      ++status_.mode_switches;
      enter(PmcMode::kDownload, "mode-switch sentence");
    }
    return std::nullopt;
  }
  std::optional<ParsedFrame> frame = parser_.feed(byte);
  if (!frame) return std::nullopt;
  if (!frame->good()) {
    ++status_.bad_frames;
    log(std::string("frame dropped: ") + fault_name(frame->fault));
    return std::nullopt;
  }
  return on_frame(*frame);
}

void PmcModel::record(const ParsedFrame& frame) {
  // Dropping the oldest first holds the log at kFrameLog entries.
  if (status_.frames.size() == kFrameLog) status_.frames.pop_front();
  status_.frames.push_back(FrameRecord{frame.command, frame.data});
}

std::optional<PmcReply> PmcModel::on_frame(const ParsedFrame& frame) {
  bool empty = frame.data.empty();
  bool block = frame.data.size() == kBlockBytes;
  // The size is settled here for each command, so the code below can rely on blocks of exactly
  // kBlockBytes; an unknown command fits neither group and is dropped.
  bool fits = ((frame.command == kCmdSync || frame.command == kCmdGetVersion || frame.command == kCmdReboot) && empty) ||
              ((frame.command == kCmdData || frame.command == kCmdDataLast) && block);
  if (!fits) {
    ++status_.bad_frames;
    char what[64];
    std::snprintf(what, sizeof what, "frame dropped: command 0x%02x with %zu data bytes", frame.command,
                  frame.data.size());
    log(what);
    return std::nullopt;
  }
  record(frame);
  switch (frame.command) {
    case kCmdSync:
      ++status_.syncs;
      // A sync starts a new image even when the faults leave it unanswered.
      restart_image();
      if (syncs_left_unanswered_ > 0) {
        if (syncs_left_unanswered_ != kEvery) --syncs_left_unanswered_;
        return std::nullopt;
      }
      return reply(kAck);
    case kCmdGetVersion: {
      ++status_.version_requests;
      std::string version = options_.version;
      // "PMC1" is padded with four spaces and a longer text is cut to 8; a version_length of 3
      // would then send just "PMC".
      version.resize(kVersionBytes, ' ');
      if (options_.faults.version_length < version.size()) version.resize(options_.faults.version_length);
      return PmcReply{version, 0};
    }
    case kCmdReboot:
      ++status_.reboots;
      enter(PmcMode::kApplication, "reboot");
      return std::nullopt;
    default:
      return on_block(frame, frame.command == kCmdDataLast);
  }
}

std::optional<PmcReply> PmcModel::on_block(const ParsedFrame& frame, bool last) {
  const PmcFaults& f = options_.faults;
  // Silent blocks count here too. With silent_block at 3, the third block frame is ignored, and if
  // it is sent again it is number 4, which is kept and answered.
  unsigned number = ++blocks_seen_;
  if (options_.on_block) options_.on_block(number);
  if (f.hits(f.silent_block, number)) {
    log("block " + std::to_string(number) + " left unanswered");
    return std::nullopt;
  }
  ++status_.blocks;
  double delay = f.hits(f.slow_ack_block, number) ? f.slow_ack_ms : 0;
  std::optional<PmcReply> answer = reply(kAck, delay);
  if (!last) {
    collector_.add(frame.data);
  } else {
    answer = on_image(collector_.finish(frame.data));
    // finish() has emptied the collector, so numbering starts over with it and block faults hit
    // the next image as well.
    blocks_seen_ = 0;
    if (answer) answer->delay_ms = delay;
  }
  // Comes last so that it replaces even the verdict on an image; the image has been stored and
  // counted by then.
  if (f.hits(f.wrong_ack_block, number)) answer = reply(f.wrong_ack, delay);
  return answer;
}

std::optional<PmcReply> PmcModel::on_image(const ImageCheck& check) {
  std::string why = check.reason;
  std::filesystem::path path;
  if (check.accepted) {
    path = received_image_path(options_.received_path);
    std::string error;
    if (!store_received_image(path, check.image, &error)) {
      why = error;
      ++status_.images_unwritten;
      status_.last_write_error = error;
    }
  }
  // `why` holds the collector's reason or the write error, and empty means success. A failed write
  // therefore counts as both unwritten and rejected, and the program gets the same kNak as for a
  // bad CRC.
  if (!why.empty()) {
    ++status_.images_rejected;
    status_.last_rejection = why;
    log("image refused: " + why);
    return reply(kNak);
  }
  ++status_.images_received;
  status_.last_image = check.image;
  log("image received: " + std::to_string(check.size) + " bytes, CRC-32 " + hex32(check.crc) + ", written to " +
      path.string());
  return reply(kAck);
}

}  // namespace sim::pmc
