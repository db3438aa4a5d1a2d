#include <gtest/gtest.h>

#include <new>
#include <sstream>
#include <streambuf>
#include <string>

#include "files/zip_archive.h"

namespace {

// A part of many pieces of uneven sizes (one of them empty), several megabytes in all, and what
// it adds up to.
struct PiecedPart {
    std::string whole;
    int starts = 0;

    ZipWriter::PartMaker maker() {
        return [this]() -> ZipWriter::PartPiece {
            ++starts;
            auto next = std::make_shared<int>(0);
            return [next](std::string& out) {
                const int n = (*next)++;
                out = n == 7 ? std::string() : pieceOf(n);
                return n < kPieces - 1;
            };
        };
    }
    static constexpr int kPieces = 40;
    static std::string pieceOf(int n) {
        std::string piece;
        for (int i = 0; i < 9000 * (n % 13 + 1); ++i) piece += std::to_string(n * 7919 + i * 31) + ",";
        return piece;
    }
    PiecedPart() {
        for (int n = 0; n < kPieces; ++n)
            if (n != 7) whole += pieceOf(n);
    }
};

// An output stream that cannot go back to a position.
class ForwardOnly : public std::streambuf {
public:
    std::string written;

protected:
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) written += traits_type::to_char_type(c);
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        written.append(s, static_cast<size_t>(n));
        return n;
    }
};

// An output stream that fails once `room` bytes are written.
class Full : public std::stringbuf {
public:
    explicit Full(size_t room) : room_(room) {}

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        if (str().size() + static_cast<size_t>(n) > room_) return 0;
        return std::stringbuf::xsputn(s, n);
    }

private:
    size_t room_;
};

std::string partOf(const std::string& archive, const std::string& name) {
    ZipReader reader(archive);
    std::string out;
    EXPECT_EQ(reader.readAll(name, out, size_t{64} << 20), ZipReader::Status::kOk) << name;
    return out;
}

// A part made while the archive is written reads back whole, between parts given whole, into a
// stream that seeks (written in place) and into one that cannot (made in memory first).
TEST(ZipWriting, APartMadePieceByPieceReadsBackWhole) {
    ASSERT_GT(PiecedPart().whole.size(), size_t{4} << 20);
    for (bool seekable : {true, false}) {
        SCOPED_TRACE(seekable ? "seekable" : "forward only");
        PiecedPart part;
        ZipWriter zip;
        zip.add("mimetype", "plain", true);
        zip.add("big.xml", part.maker());
        zip.add("after.xml", "<after/>");
        std::string archive;
        if (seekable) {
            std::ostringstream out;
            ASSERT_TRUE(zip.finish(out));
            archive = out.str();
        } else {
            ForwardOnly buffer;
            std::ostream out(&buffer);
            ASSERT_TRUE(zip.finish(out));
            archive = buffer.written;
        }
        EXPECT_EQ(part.starts, 1);
        EXPECT_EQ(partOf(archive, "mimetype"), "plain");
        EXPECT_EQ(partOf(archive, "big.xml"), part.whole);
        EXPECT_EQ(partOf(archive, "after.xml"), "<after/>");
        // Deflated like a part given whole: the same packed length.
        ZipWriter whole;
        whole.add("mimetype", "plain", true);
        whole.add("big.xml", part.whole);
        whole.add("after.xml", "<after/>");
        std::ostringstream wholeOut;
        ASSERT_TRUE(whole.finish(wholeOut));
        EXPECT_EQ(archive.size(), wholeOut.str().size());
    }
}

// A part that turns out too large for the sizes its header was laid out with has the archive
// written once more, over the first one: here a limit of a few kilobytes stands in for the 4 GiB
// of the format, where libzip gives up on the first writing.
TEST(ZipWriting, APartTooLargeForItsHeaderHasTheArchiveWrittenAgain) {
    PiecedPart part;
    ZipWriter zip(4096);
    zip.add("small.xml", "<small/>");
    zip.add("big.xml", part.maker());
    zip.add("after.xml", "<after/>");
    std::ostringstream out;
    ASSERT_TRUE(zip.finish(out));
    const std::string archive = out.str();
    EXPECT_EQ(part.starts, 2);
    EXPECT_EQ(partOf(archive, "small.xml"), "<small/>");
    EXPECT_EQ(partOf(archive, "big.xml"), part.whole);
    EXPECT_EQ(partOf(archive, "after.xml"), "<after/>");
    // One archive in the place of the first, as long as one written once.
    PiecedPart again;
    ZipWriter once;
    once.add("small.xml", "<small/>");
    once.add("big.xml", again.maker());
    once.add("after.xml", "<after/>");
    std::ostringstream onceOut;
    ASSERT_TRUE(once.finish(onceOut));
    EXPECT_EQ(again.starts, 1);
    EXPECT_EQ(archive.size(), onceOut.str().size());
}

TEST(ZipWriting, FailuresOfTheStreamOrOfAPartFailTheArchive) {
    {
        SCOPED_TRACE("the stream fills up");
        PiecedPart part;
        ZipWriter zip;
        zip.add("big.xml", part.maker());
        Full buffer(100000);
        std::ostream out(&buffer);
        EXPECT_FALSE(zip.finish(out));
    }
    {
        SCOPED_TRACE("a part runs out of memory");
        ZipWriter zip;
        zip.add("first.xml", "<first/>");
        zip.add("big.xml", []() -> ZipWriter::PartPiece {
            return [](std::string& out) -> bool {
                out = "<a>";
                throw std::bad_alloc();
            };
        });
        std::ostringstream out;
        EXPECT_THROW(zip.finish(out), std::bad_alloc);
    }
}

}  // namespace
