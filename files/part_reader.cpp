// Reading the XML parts of a zipped book within the shared limits, with the shared messages.
#include "files/part_reader.h"

#include "files/exchange_texts.h"
#include "files/sheet_filler.h"

namespace {
void refuseFor(ZipReader::Status s, SheetFiller& filler) {
    if (s == ZipReader::Status::kTooLarge || s == ZipReader::Status::kTooManyEntries)
        filler.refuse(exchange_texts::tooLarge());
    else if (s == ZipReader::Status::kNoLibrary)
        filler.refuse(exchange_texts::zipLibraryMissing());
    else
        filler.refuse(exchange_texts::notABook());
}
}  // namespace

bool archiveUsable(ZipReader& zip, SheetFiller& filler) {
    if (zip.status() == ZipReader::Status::kOk) return true;
    refuseFor(zip.status(), filler);
    return false;
}

bool readPart(ZipReader& zip, const std::string& name, XmlHandler& handler, SheetFiller& filler) {
    XmlStream xml(handler);
    bool malformed = false;
    ZipReader::Status s = zip.read(name, [&](std::string_view piece) {
        if (!filler.partBytesRead(piece.size())) return false;
        if (xml.feed(piece)) return true;
        malformed = true;
        return false;
    });
    if (filler.stopped()) return false;
    if (s != ZipReader::Status::kOk) {
        refuseFor(s, filler);
        return false;
    }
    if (malformed || !xml.finish()) {
        if (filler.stopped()) return false;
        filler.refuse(xml.refusedDoctype() ? exchange_texts::doctypeRefused() : exchange_texts::notABook());
        return false;
    }
    return true;
}
