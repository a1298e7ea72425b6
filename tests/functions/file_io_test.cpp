// Binary, text and legacy files of the file built-ins, and the text forms of
// reals they write and read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>

#include "file_test_support.h"

namespace file_test::file_io_test {
namespace {

// The tests count on Reports() not repeating a message that an earlier check has already seen: the
// failed read in the first test is checked at once, and the list is expected to be empty at its
// end. So keep each check right behind the call that should report. Most expected slot numbers
// also assume that a test starts with every slot free.
class FileIoTest : public ScratchFolderTest {};

// --- Binary files ------------------------------------------------------------

TEST_F(FileIoTest, BinaryFilesReadWriteSeekAndRewrite) {
  Put("data.bin", std::string("\x01\x02\xff", 3));
  double f = Call(F_FileBinOpen, {S("DATA.BIN"), R(2)}).real;  // found without regard to case
  EXPECT_EQ(f, 1);
  EXPECT_EQ(Call(F_FileBinSize, {R(f)}).real, 3);
  EXPECT_EQ(Call(F_FileBinReadByte, {R(f)}).real, 1);
  EXPECT_EQ(Call(F_FileBinPosition, {R(f)}).real, 1);
  Call(F_FileBinSeek, {R(f), R(2)});
  // The byte 0xff has to come back as 255, so bytes are read as unsigned values; a signed char
  // would give -1.
  EXPECT_EQ(Call(F_FileBinReadByte, {R(f)}).real, 255);
  EXPECT_EQ(Call(F_FileBinReadByte, {R(f)}).real, 0);  // at the end: a failed read
  EXPECT_EQ(Reports(), (std::vector<std::string>{"Error reading byte."}));
  // The failed read at the end must leave the file usable, so seeking back and going on needs no
  // new open.
  Call(F_FileBinSeek, {R(f), R(1)});
  Call(F_FileBinWriteByte, {R(f), R(258.0)});  // the low 8 bits
  Call(F_FileBinSeek, {R(f), R(1)});
  EXPECT_EQ(Call(F_FileBinReadByte, {R(f)}).real, 2);  // what was written, not the stale read-ahead
  Call(F_FileBinSeek, {R(f), R(3)});
  // Offset 3 equals the size, so this write makes the file grow to four bytes. The check reads the
  // file while it is still open, so the byte has to reach it without waiting for a close.
  Call(F_FileBinWriteByte, {R(f), R(7)});
  EXPECT_EQ(Get("data.bin"), std::string("\x01\x02\xff\x07", 4));
  // Rewriting must both empty the file and move the position to 0. If the old bytes stayed, the
  // final content would be "A" (65) followed by the rest of them.
  Call(F_FileBinRewrite, {R(f)});
  EXPECT_EQ(Call(F_FileBinPosition, {R(f)}).real, 0);
  Call(F_FileBinWriteByte, {R(f), R(65)});
  Call(F_FileBinClose, {R(f)});
  EXPECT_EQ(Get("data.bin"), "A");
  EXPECT_TRUE(Reports().empty());
}

TEST_F(FileIoTest, BinaryModesLimitAccess) {
  Put("a.bin", "xy");
  // Mode 0 allows only reading and mode 1 only writing, while mode 2 in the test above allows
  // both. The reader stays open, which is why the writer gets slot 2.
  double reader = Call(F_FileBinOpen, {S("a.bin"), R(0)}).real;
  Call(F_FileBinWriteByte, {R(reader), R(1)});
  EXPECT_EQ(Reports(), (std::vector<std::string>{"Error writing byte."}));
  double writer = Call(F_FileBinOpen, {S("a.bin"), R(1)}).real;
  EXPECT_EQ(writer, 2);
  Call(F_FileBinReadByte, {R(writer)});
  EXPECT_EQ(Reports(), (std::vector<std::string>{"Error reading byte."}));
  // The refused read must not move the position: 'z' lands on offset 0 and replaces 'x', while 'y'
  // stays.
  Call(F_FileBinWriteByte, {R(writer), R('z')});  // no truncation on open
  EXPECT_EQ(Get("a.bin"), "zy");
}

// A name that holds a pipe or a folder is never written: the open fails at
// once (a pipe without a reader would otherwise hold the game) and reports.
TEST_F(FileIoTest, WritesReachOnlyRegularFiles) {
  // This must stop the test on failure: without the pipe, opening the name for writing would
  // simply create a regular file and the cases would prove nothing.
  ASSERT_EQ(::mkfifo("pipe", 0600), 0);
  std::filesystem::create_directory("folder");
  // One table serves text and binary routines, so the text opens are also handed the mode as a
  // second argument and must give the same result as without it.
  struct Case {
    FunctionRoutine open;
    FunctionRoutine close;
    const char* name;
    double mode;
    const char* message;
  };
  const Case cases[] = {
      {F_FileTextOpenWrite, F_FileTextClose, "pipe", 0, "Error opening file for writing."},
      {F_FileTextOpenAppend, F_FileTextClose, "pipe", 0, "Error opening file for appending."},
      {F_FileTextOpenWrite, F_FileTextClose, "folder", 0, "Error opening file for writing."},
      {F_FileBinOpen, F_FileBinClose, "pipe", 1, "Error opening binary file."},
      {F_FileBinOpen, F_FileBinClose, "pipe", 2, "Error opening binary file."},
      {F_FileBinOpen, F_FileBinClose, "folder", 0, "Error opening binary file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.mode));
    // Expecting slot 1 in every round also proves that the close of the round before freed the
    // slot, although that close reported an error.
    double slot = Call(c.open, {S(c.name), R(c.mode)}).real;
    EXPECT_EQ(slot, 1);  // a failed open still takes its slot
    EXPECT_EQ(Reports(), (std::vector<std::string>{c.message}));
    Call(c.close, {R(slot)});
    EXPECT_EQ(Reports(), (std::vector<std::string>{"Error closing file."}));
  }
  // Mode 0 opens the pipe without a message, unlike the folder in the table. Rewriting would need
  // to write, so it has to fail and leave the pipe in place as a pipe.
  double rewrite = Call(F_FileBinOpen, {S("pipe"), R(0)}).real;  // reading one is allowed
  Call(F_FileBinRewrite, {R(rewrite)});
  EXPECT_EQ(Reports(), (std::vector<std::string>{"Error rewriting file."}));
  EXPECT_TRUE(std::filesystem::is_fifo("pipe"));
  // Reading a pipe nobody writes to ends at once.
  double reader = Call(F_FileTextOpenRead, {S("pipe")}).real;
  EXPECT_EQ(Call(F_FileTextEof, {R(reader)}).real, 1);
  EXPECT_TRUE(Reports().empty());
}

TEST_F(FileIoTest, BinarySlotsAndTheirMessages) {
  // A missing file still takes the slot and returns it.
  EXPECT_EQ(Call(F_FileBinOpen, {S("missing.bin"), R(0)}).real, 1);
  EXPECT_EQ(Reports(), (std::vector<std::string>{"Error opening binary file."}));
  EXPECT_FALSE(std::filesystem::exists("missing.bin"));  // never created
  // The slot is taken but has no file behind it, so the first close reports an error and still
  // frees it. The second close then finds a free slot and gives the other message.
  Call(F_FileBinClose, {R(1)});
  EXPECT_EQ(Reports(), (std::vector<std::string>{"Error closing file."}));
  Call(F_FileBinClose, {R(1)});
  EXPECT_EQ(Reports(), (std::vector<std::string>{"Trying to close unopened file."}));

  Put("b.bin", "b");
  // The same file may be open many times at once. Slots run from 1 to 32, and the loop can start
  // at 1 only because the failed open above was closed; the next open finds no slot and returns 0.
  for (int i = 1; i <= 32; ++i) EXPECT_EQ(Call(F_FileBinOpen, {S("b.bin"), R(0)}).real, i);
  EXPECT_EQ(Call(F_FileBinOpen, {S("b.bin"), R(0)}).real, 0);
  EXPECT_EQ(Reports(), (std::vector<std::string>{"Cannot open another file (maximum exceeded)."}));
  // Text slots are counted apart.
  Put("t.txt", "t");
  EXPECT_EQ(Call(F_FileTextOpenRead, {S("t.txt")}).real, 1);
  // Freeing a slot in the middle shows that the next open searches from the low end rather than
  // counting on from the last number given.
  Call(F_FileBinClose, {R(7)});
  EXPECT_EQ(Call(F_FileBinOpen, {S("b.bin"), R(0)}).real, 7);  // the lowest free slot

  struct Case {
    FunctionRoutine routine;
    const char* message;
  } cases[] = {
      {F_FileBinPosition, "File is not opened."},
      {F_FileBinSize, "File is not opened."},
      {F_FileBinSeek, "File is not opened."},
      {F_FileBinReadByte, "File is not opened."},
      {F_FileBinWriteByte, "File is not opened."},
      {F_FileBinRewrite, "Trying to rewrite unopened file."},
      {F_FileBinClose, "Trying to close unopened file."},
  };
  // All 32 slots are open here, so 0, 33 and -1 fail only because they lie outside the range. The
  // extra 0 serves as the position or the byte for the routines that need one.
  for (const Case& c : cases)
    for (double slot : {0.0, 33.0, -1.0}) {
      Call(c.routine, {R(slot), R(0)});
      EXPECT_EQ(Reports(), std::vector<std::string>{c.message}) << slot;
    }
  // Slot 7 was opened again above, so the negative position is the only thing wrong with this
  // call.
  Call(F_FileBinSeek, {R(7), R(-1)});
  EXPECT_EQ(Reports(), (std::vector<std::string>{"Error seeking."}));
}

TEST_F(FileIoTest, ReadingBinaryFilesBeyondOneBlock) {
  std::string bytes;
  for (int i = 0; i < 10000; ++i) bytes += static_cast<char>(i * 7);
  Put("big.bin", bytes);
  double f = Call(F_FileBinOpen, {S("big.bin"), R(0)}).real;
  std::string read;
  // The loop reads exactly as many bytes as were written and never tries one past the end, so the
  // report list must still be empty below.
  for (int i = 0; i < 10000; ++i)
    read += static_cast<char>(static_cast<int>(Call(F_FileBinReadByte, {R(f)}).real));
  EXPECT_EQ(read, bytes);
  Call(F_FileBinSeek, {R(f), R(4097)});
  // 4097 * 7 is 28679, and its low 8 bits are 7. The seek goes back from the end of the file, so
  // the byte has to be fetched from the new position.
  EXPECT_EQ(Call(F_FileBinReadByte, {R(f)}).real, static_cast<unsigned char>(4097 * 7));
  EXPECT_TRUE(Reports().empty());
}

// --- Text files ------------------------------------------------------------------

TEST_F(FileIoTest, TextLinesWithEveryLineBreak) {
  // The text holds a CR LF pair, a lone LF and a lone CR, and the last line has no break at all.
  // The pair must count as one break, or an empty line would appear before "second".
  Put("lines.txt", "first line\r\nsecond\nthird\rlast");
  double f = Call(F_FileTextOpenRead, {S("lines.txt")}).real;
  ASSERT_EQ(f, 1);
  EXPECT_TRUE(Same(S("first line"), Call(F_FileTextReadString, {R(f)})));
  // Reading a string stops in front of the line break and does not consume it, so only a readln
  // moves on to the next line.
  EXPECT_TRUE(Same(S(""), Call(F_FileTextReadString, {R(f)})));  // still on that line
  Call(F_FileTextReadln, {R(f)});
  EXPECT_TRUE(Same(S("second"), Call(F_FileTextReadString, {R(f)})));
  Call(F_FileTextReadln, {R(f)});
  EXPECT_TRUE(Same(S("third"), Call(F_FileTextReadString, {R(f)})));
  Call(F_FileTextReadln, {R(f)});
  EXPECT_EQ(Call(F_FileTextEof, {R(f)}).real, 0);
  EXPECT_TRUE(Same(S("last"), Call(F_FileTextReadString, {R(f)})));
  EXPECT_EQ(Call(F_FileTextEof, {R(f)}).real, 1);
  Call(F_FileTextReadln, {R(f)});  // at the end: nothing to skip, no error
  Call(F_FileTextClose, {R(f)});
  EXPECT_TRUE(Reports().empty());
}

TEST_F(FileIoTest, TextRealsWrittenAndReadBack) {
  double f = Call(F_FileTextOpenWrite, {S("reals.txt")}).real;
  // Each real is written with a space in front, which is what keeps 3.5 and -0.25 apart when they
  // are read back. Strings get no such space.
  Call(F_FileTextWriteReal, {R(f), R(3.5)});
  Call(F_FileTextWriteReal, {R(f), R(-0.25)});
  Call(F_FileTextWriteln, {R(f)});
  // The tab ends the number, so 12e3 is read as 12000 and "word" is left over as a token that is
  // not a number.
  Call(F_FileTextWriteString, {R(f), S("12e3\tword")});
  Call(F_FileTextClose, {R(f)});
  EXPECT_EQ(Get("reals.txt"), " 3.5000 -0.2500\r\n12e3\tword");
  f = Call(F_FileTextOpenRead, {S("reals.txt")}).real;
  EXPECT_EQ(Call(F_FileTextReadReal, {R(f)}).real, 3.5);
  EXPECT_EQ(Call(F_FileTextReadReal, {R(f)}).real, -0.25);
  EXPECT_EQ(Call(F_FileTextReadReal, {R(f)}).real, 12000);  // across the line break
  EXPECT_TRUE(Reports().empty());
  EXPECT_EQ(Call(F_FileTextReadReal, {R(f)}).real, 0);
  EXPECT_EQ(Reports(), (std::vector<std::string>{"Error reading real."}));
  EXPECT_EQ(Call(F_FileTextEof, {R(f)}).real, 1);       // the token was consumed
  EXPECT_EQ(Call(F_FileTextReadReal, {R(f)}).real, 0);  // at the end: 0 without error
  EXPECT_TRUE(Reports().empty());
}

TEST_F(FileIoTest, ACommaLocaleWritesCommasAndReadsThemBack) {
  // The separator outlives this call, so it is set back at the end of the test for whatever runs
  // next. The checks between are EXPECT ones, which do not leave the test when they fail.
  SetDecimalSeparator(',');
  double f = Call(F_FileTextOpenWrite, {S("comma.txt")}).real;
  Call(F_FileTextWriteReal, {R(f), R(3.5)});
  Call(F_FileTextClose, {R(f)});
  EXPECT_EQ(Get("comma.txt"), " 3,5000");
  f = Call(F_FileTextOpenRead, {S("comma.txt")}).real;
  EXPECT_EQ(Call(F_FileTextReadReal, {R(f)}).real, 3.5);
  EXPECT_TRUE(Reports().empty());
  SetDecimalSeparator('.');
}

TEST_F(FileIoTest, FileRealTextRules) {
  // Up to ten digits before the point, a real keeps its plain form: 9876543210 does, while
  // 12345678901 has eleven and gets an exponent. Rounding to ten significant digits comes before
  // padding, so 123456789.987 becomes 123456790.0000. The tie 1.03125 is exact in binary, and
  // rounding half to even would give 1.0312 instead.
  struct Case {
    double x;
    const char* text;
  } cases[] = {
      {0, " 0.0000"},
      {3.5, " 3.5000"},
      {-0.00001, " 0.0000"},  // a rounded zero has no sign
      {1.03125, " 1.0313"},   // an exact tie rounds away from zero
      {-1.03125, " -1.0313"},
      {123456.789, " 123456.7890"},
      {1234567.891, " 1234567.8910"},  // 10 significant digits, padded to 4 decimals
      {123456789.987, " 123456790.0000"},
      {9876543210.0, " 9876543210.0000"},
      {12345678901.0, " 1.23456789E+10"},
      {-1e20, " -1E+20"},
  };
  for (const Case& c : cases) EXPECT_EQ(FileRealText(c.x), c.text) << c.x;
}

TEST_F(FileIoTest, TextWritingAppendingAndTheirStates) {
  double f = Call(F_FileTextOpenWrite, {S("out.txt")}).real;
  Call(F_FileTextWriteString, {R(f), S("one")});
  EXPECT_EQ(Get("out.txt"), "one");  // flushed at once
  // The slot is open but for writing, so the message differs from the one for a slot with no file.
  Call(F_FileTextReadString, {R(f)});
  EXPECT_EQ(Reports(), (std::vector<std::string>{"File is not opened for reading."}));
  Call(F_FileTextClose, {R(f)});
  f = Call(F_FileTextOpenAppend, {S("out.txt")}).real;
  Call(F_FileTextWriteln, {R(f)});
  Call(F_FileTextWriteString, {R(f), S("two")});
  Call(F_FileTextClose, {R(f)});
  EXPECT_EQ(Get("out.txt"), "one\r\ntwo");
  f = Call(F_FileTextOpenAppend, {S("new.txt")}).real;  // appending creates
  Call(F_FileTextClose, {R(f)});
  EXPECT_TRUE(std::filesystem::exists("new.txt"));
  f = Call(F_FileTextOpenWrite, {S("out.txt")}).real;  // writing truncates
  Call(F_FileTextClose, {R(f)});
  EXPECT_EQ(Get("out.txt"), "");

  // A missing file gives 0 and takes no slot.
  EXPECT_EQ(Call(F_FileTextOpenRead, {S("nothing.txt")}).real, 0);
  EXPECT_TRUE(Reports().empty());
  // Slot 1 is given out here because the missing file above took none, unlike a failed open for
  // writing further down.
  EXPECT_EQ(Call(F_FileTextOpenWrite, {S("x.txt")}).real, 1);
  Call(F_FileTextWriteString, {R(2), S("x")});
  EXPECT_EQ(Reports(), (std::vector<std::string>{"File is not opened."}));
  // Slot 40 is out of range and is reported, while slot 5 is in range but free and is passed over
  // in silence. The binary close reports both cases.
  Call(F_FileTextClose, {R(40)});
  EXPECT_EQ(Reports(), (std::vector<std::string>{"Trying to close unexisting text file."}));
  Call(F_FileTextClose, {R(5)});  // a free slot: nothing
  EXPECT_TRUE(Reports().empty());
  // A failed open still takes its slot; closing it reports and frees it.
  EXPECT_EQ(Call(F_FileTextOpenWrite, {S("no_such_folder_x\\f.txt")}).real, 2);
  EXPECT_EQ(Reports(), (std::vector<std::string>{"Error opening file for writing."}));
  Call(F_FileTextClose, {R(2)});
  EXPECT_EQ(Reports(), (std::vector<std::string>{"Error closing file."}));
  EXPECT_EQ(Call(F_FileTextOpenWrite, {S("y.txt")}).real, 2);

  // Slots 1 and 2 are still open, so the loop fills the remaining thirty, and the open after it
  // must return 0.
  for (int i = 3; i <= 32; ++i) Call(F_FileTextOpenWrite, {S("y.txt")});
  EXPECT_EQ(Call(F_FileTextOpenWrite, {S("z.txt")}).real, 0);
  EXPECT_EQ(Reports(), (std::vector<std::string>{"Cannot open another file (maximum exceeded)."}));
  // The legacy file never counts.
  Call(F_FileOpenWrite, {S("legacy.txt")});
  Call(F_FileWriteString, {S("ok")});
  Call(F_FileClose, {});
  EXPECT_EQ(Get("legacy.txt"), "ok");
  EXPECT_TRUE(Reports().empty());
}

TEST_F(FileIoTest, TheLegacyFile) {
  // Reading the real stops right behind 12.5 and leaves the space, so the string read next starts
  // with it.
  Put("old.txt", "12.5 rest\r\nnext");
  Call(F_FileOpenRead, {S("old.txt")});
  EXPECT_EQ(Call(F_FileReadReal, {}).real, 12.5);
  EXPECT_TRUE(Same(S(" rest"), Call(F_FileReadString, {})));
  Call(F_FileReadln, {});
  EXPECT_TRUE(Same(S("next"), Call(F_FileReadString, {})));
  EXPECT_EQ(Call(F_FileEof, {}).real, 1);
  Call(F_FileWriteString, {S("x")});
  EXPECT_EQ(Reports(), (std::vector<std::string>{"File not opened for writing."}));
  // Opening closes the file before.
  Call(F_FileOpenWrite, {S("old.txt")});
  Call(F_FileWriteReal, {R(2)});
  Call(F_FileWriteln, {});
  // Reading and the end-of-file test refuse a file open for writing with slightly different
  // wording, and the checks compare the exact text.
  Call(F_FileReadString, {});
  EXPECT_EQ(Reports(), (std::vector<std::string>{"File not opened for reading."}));
  Call(F_FileEof, {});
  EXPECT_EQ(Reports(), (std::vector<std::string>{"File is not opened for reading."}));
  // The file is still open for writing here, so this open has to close it first; "end" then
  // follows the line break written before.
  Call(F_FileOpenAppend, {S("old.txt")});
  Call(F_FileWriteString, {S("end")});
  Call(F_FileClose, {});
  Call(F_FileClose, {});  // free: nothing
  EXPECT_EQ(Get("old.txt"), " 2.0000\r\nend");
  // The open itself must stay silent: the single message expected below belongs to the readln.
  Call(F_FileOpenRead, {S("gone.txt")});  // missing: nothing more, and the slot is free
  Call(F_FileReadln, {});
  EXPECT_EQ(Reports(), (std::vector<std::string>{"File not opened for reading."}));
}

}  // namespace
}  // namespace file_test::file_io_test
