// Backgrounds: records, solid and gradient images, file loading and the
// background table.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/Support_Stream.h"
#include "platform/Platform_File.h"
#include "runtime/Background_Class.h"
#include "script/Code_Constant.h"
#include "start/Run_State.h"
#include "tests/support/scratch_folder_support.h"
#include "tools/writer/Resource_Writer.h"

namespace {

// Builds backgrounds three ways and reads them back through the table functions: from chapters
// serialized in memory, from generated images, and from a bitmap file on disk. Load() turns a
// chapter into bytes and hands them to LoadBackgrounds() as a stream, so writer and reader are
// tested against each other. The table is shared run state, which is why each test is bracketed by
// StartRunState() and ResetRunState(); indices therefore start at 0 in each test.
class BackgroundTest : public testing::Test {
 protected:
  void SetUp() override { StartRunState(); }
  void TearDown() override { ResetRunState(); }
  bool Load(const gamewriter::TableChapter& chapter) {
    gamewriter::ByteWriter out;
    gamewriter::WriteTableChapter(out, chapter);
    // The stream is built over out's bytes, and out lives until the load has finished.
    CStream stream(out.Data().data(), out.Size());
    return LoadBackgrounds(stream);
  }
};

TEST_F(BackgroundTest, RecordsWithAndWithoutImages) {
  gamewriter::BackgroundRecord with;
  with.width = 3;
  with.height = 2;
  with.transparent = true;
  with.preload = true;
  // Six pixels, row by row: the last one is at x 2, y 1 (1 * 3 + 2 = 5), which At(2, 1) reads back
  // below.
  with.image = gamewriter::Image32{540, true, 3, 2, {1, 2, 3, 4, 5, 0xFF000006}};
  gamewriter::BackgroundRecord without;
  without.width = 64;
  without.height = 64;
  without.smooth = true;
  gamewriter::TableChapter chapter(400);
  chapter.Add("bg_with", gamewriter::BackgroundRecordBytes(with));
  // An empty entry still takes an index, so bg_without lands at 2 and the count is 3.
  chapter.AddEmpty();
  chapter.Add("bg_without", gamewriter::BackgroundRecordBytes(without));
  ASSERT_TRUE(Load(chapter));
  ASSERT_EQ(BackgroundCount(), 3);
  const CBackground* a = GetBackground(0);
  ASSERT_NE(a->Image(), nullptr);
  EXPECT_EQ(a->width, 3);
  EXPECT_EQ(a->height, 2);
  EXPECT_TRUE(a->transparent);
  EXPECT_TRUE(a->preload);
  EXPECT_EQ(a->Image()->At(2, 1), 0xFF000006u);
  const CBackground* b = GetBackground(2);
  EXPECT_EQ(b->Image(), nullptr);
  EXPECT_EQ(b->Texture(), -1);
  EXPECT_TRUE(b->smooth);
  EXPECT_EQ(b->ImageBitmap(), nullptr);
  b->Draw(0, 0);  // nothing to draw, nothing happens
  EXPECT_EQ(FindBackground("bg_without"), 2);
  EXPECT_EQ(FindResourceName(ResourceKind::kBackground, "bg_without"), 2);
  EXPECT_EQ(BackgroundName(1), "<undefined>");

  // The same record loaded above, so the version alone makes this load fail.
  with.version = 542;
  gamewriter::TableChapter bad(400);
  bad.Add("x", gamewriter::BackgroundRecordBytes(with));
  EXPECT_FALSE(Load(bad));
}

TEST_F(BackgroundTest, ARecordSizeFollowsItsImage) {
  gamewriter::BackgroundRecord record;
  record.width = 500;
  record.height = 500;
  // The image is 2 by 1 while the record claims 500 by 500; the loaded background takes the
  // image's size.
  record.image = gamewriter::Image32{540, true, 2, 1, {1, 2}};
  gamewriter::TableChapter chapter(400);
  chapter.Add("b", gamewriter::BackgroundRecordBytes(record));
  ASSERT_TRUE(Load(chapter));
  EXPECT_EQ(GetBackground(0)->width, 2);
  EXPECT_EQ(GetBackground(0)->height, 1);
}

TEST_F(BackgroundTest, SolidAndGradientImages) {
  CBackground background;
  background.MakeSolid(4, 3, 0x0000FF, false);
  ASSERT_NE(background.Image(), nullptr);
  EXPECT_EQ(background.width, 4);
  EXPECT_EQ(background.height, 3);
  EXPECT_FALSE(background.transparent);
  // The far corner of the 4 by 3 image. Its top byte must be 0xFF although the colour passed in
  // has none set.
  const uint32_t solid = background.Image()->At(3, 2);
  EXPECT_EQ(solid >> 24, 0xFFu);
  // Made on the same object, so the new image and its size replace the solid one.
  background.MakeGradient(8, 2, 0x000000, 0xFFFFFF, 0, true);
  EXPECT_EQ(background.width, 8);
  EXPECT_TRUE(background.preload);
  // The two ends of the top row differ, so this gradient runs across the width.
  EXPECT_NE(background.Image()->At(0, 0), background.Image()->At(7, 0));
}

TEST_F(BackgroundTest, TableOperations) {
  ScratchFolder scratch;
  const std::filesystem::path dir = scratch.Root();
  // A failed load adds no entry, which leaves index 0 for the next background.
  EXPECT_EQ(AddBackground((dir / "no_such_background_file.bmp").string(), false, false, false), -1);
  EXPECT_EQ(BackgroundCount(), 0);
  const std::string path = (dir / "background_record_test.bmp").string();
  ASSERT_TRUE(platform::WriteWholeFile(
      path, gamewriter::MakeBmp(5, 4, std::vector<uint32_t>(20, 0x123456))));
  EXPECT_EQ(AddBackground(path, false, false, false), 0);
  std::filesystem::remove(path);
  EXPECT_EQ(GetBackground(0)->width, 5);
  // The generated name ends in the new entry's index.
  EXPECT_EQ(BackgroundName(0), "__newbackground0");
  EXPECT_EQ(NewBackground(), 1);
  // There is no entry 7 to copy from.
  EXPECT_FALSE(AssignBackground(0, 7));
  // Deleting empties the entry but keeps its index: 1 can be assigned to below, and the duplicate
  // then becomes 2.
  EXPECT_TRUE(DeleteBackground(1));
  EXPECT_FALSE(AssignBackground(0, 1));  // empty source leaves the destination
  EXPECT_EQ(GetBackground(0)->width, 5);
  // Destination first, then source: the emptied entry 1 receives the 5 by 4 background from 0.
  EXPECT_TRUE(AssignBackground(1, 0));
  EXPECT_EQ(GetBackground(1)->height, 4);
  EXPECT_EQ(DuplicateBackground(1), 2);
  EXPECT_EQ(GetBackground(2)->width, 5);
  EXPECT_EQ(DuplicateBackground(9), -1);
}

}  // namespace
