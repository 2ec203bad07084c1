/*
 * Keeps currentIndex in step with minizip's own cursor, setting it to -1 whenever a move fails so
 * the next call restarts from the first entry; closing an open read leaves it unchanged.
 */
#include "zip_reader_state.h"

int PositionOnEntry(ZipReader* reader, LONG index) {
  if (reader->currentIndex < 0 || index < reader->currentIndex) {
    reader->currentIndex = -1;
    if (unzGoToFirstFile(reader->archive) != UNZ_OK) return 0;
    reader->currentIndex = 0;
  }
  while (reader->currentIndex < index) {
    if (unzGoToNextFile(reader->archive) != UNZ_OK) {
      reader->currentIndex = -1;
      return 0;
    }
    ++reader->currentIndex;
  }
  return 1;
}

void CloseOpenEntry(ZipReader* reader) {
  reader->openData.Close();
  reader->openIndex = -1;
}
