#pragma once
// Reading the XML parts of a zipped book, with the limits and messages both formats share.
#include <string>

#include "files/xml_stream.h"
#include "files/zip_archive.h"

class SheetFiller;

// Streams the part through handler. False when the part is missing, too large, malformed or
// carries a document type: then the filler has shown the message and stopped. A handler that
// stopped the parse itself (the filler stopped) also gives false.
bool readPart(ZipReader& zip, const std::string& name, XmlHandler& handler, SheetFiller& filler);

// The message for an archive that cannot be read at all, or nothing when it is fine.
bool archiveUsable(ZipReader& zip, SheetFiller& filler);
