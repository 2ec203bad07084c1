// Where each entry's bytes lie in the archive, and whether two entries share any.
#include <algorithm>
#include <vector>

#include "central_record.h"
#include "local_header.h"
#include "zip_reader_state.h"

namespace {

struct Span {
  ZPOS64_T begin;  // the local header
  ZPOS64_T end;    // just after the stored data
  LONG index;
};

// The span of minizip's current entry; false when its local header cannot be read.
bool CurrentSpan(ZipReader* reader, LONG index, Span* span) {
  CentralRecord record;
  LocalHeader local;
  if (ReadCentralRecord(reader->archive, &record, nullptr, 0) != CentralFault::None ||
      !FindLocalHeader(reader->archive, reader->source, record, &local))
    return false;
  span->begin = local.header;
  span->end = local.data + record.info.compressed_size;
  span->index = index;
  return true;
}

}  // namespace

DWORD FindOverlappingEntries(ZipReader* reader, LONG* first, LONG* second, const BYTE* considered) {
  if (first) *first = -1;
  if (second) *second = -1;
  if (!reader) return ZIPRES_BAD_ARGUMENT;
  CloseOpenEntry(reader);
  std::vector<Span> spans;
  spans.reserve(static_cast<size_t>(reader->count));
  for (LONG i = 0; i < reader->count; ++i) {
    if (considered && !considered[i]) continue;
    Span span;
    if (!PositionOnEntry(reader, i) || !CurrentSpan(reader, i, &span)) {
      if (first) *first = i;
      return ZIPRES_BAD_ENTRY;
    }
    spans.push_back(span);
  }
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
    return a.begin < b.begin || (a.begin == b.begin && a.index < b.index);
  });
  for (size_t k = 1; k < spans.size(); ++k) {
    if (spans[k].begin < spans[k - 1].end) {
      LONG a = spans[k - 1].index, b = spans[k].index;
      if (first) *first = a < b ? a : b;
      if (second) *second = a < b ? b : a;
      return ZIPRES_BAD_ENTRY;
    }
  }
  return ZIPRES_OK;
}
