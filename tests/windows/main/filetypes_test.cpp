// The program's file types: the registered entries and a file's type name.
#include "windows/main/filetypes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace {

class FileTypesTest : public ::testing::Test {
protected:
    // Runs before each test, so within one process the registration is repeated from test to test
    // and has to bear that.
    void SetUp() override { FileTypes::InitializeAll(); }
};

TEST_F(FileTypesTest, AllEightEntriesRegisteredOnceInOrder)
{
    // SetUp has already registered the types, so this is the second call; duplicates would show as
    // a longer list below.
    FileTypes::InitializeAll(); // a second start-up registers nothing again
    QStringList names;
    for (const FileType *type : FileTypes::Registered())
        names << type->Name;
    // The lists are compared element by element, so a changed order fails just as a missing or
    // doubled entry does.
    EXPECT_EQ(names, QStringList({"special/any", "special/folder", "application/lumbrel", "image/jpeg",
                                  "image/png", "image/tiff", "image/gif", "application/photoshop"}));

    const FileType &order = MyFileTypes::ApplicationLumbrel();
    EXPECT_EQ(order.Name, "application/lumbrel");
    EXPECT_EQ(order.Extensions, ".vedErera");
    EXPECT_EQ(order.MacType, "wqZx");
    EXPECT_EQ(order.MacCreator, "Wqzx");
    EXPECT_FALSE(order.Imported);
    EXPECT_EQ(order.UTI, "com.vandrisk.vedErera");
    EXPECT_TRUE(order.MimeType.isEmpty());
    EXPECT_TRUE(order.ConformsTo.isEmpty());

    const FileType *psd = FileTypes::Find("application/photoshop");
    // Stops the test here on null, since the next lines dereference the pointer.
    ASSERT_NE(psd, nullptr);
    EXPECT_EQ(psd->MacType, "PSD");
    EXPECT_TRUE(psd->Imported);
    EXPECT_EQ(FileTypes::Find("image/tiff")->MacCreator, "????");
    EXPECT_EQ(FileTypes::Find("image/gif")->MacCreator, "prvw");
}

TEST_F(FileTypesTest, ImageTypesListEndsWithSeparator)
{
    EXPECT_EQ(imageFileTypes::All(), "image/jpeg;image/png;image/tiff;image/gif;");
    // The closing semicolon would give an empty fifth name when split; it is skipped because an
    // empty name is no image type, as checked below.
    for (const QString &name : imageFileTypes::All().split(u';', Qt::SkipEmptyParts))
        EXPECT_TRUE(FileTypes::IsImageType(name)) << name.toStdString();
    EXPECT_FALSE(FileTypes::IsImageType("application/photoshop"));
    EXPECT_FALSE(FileTypes::IsImageType(""));
}

TEST_F(FileTypesTest, TypeNameByExtensionIgnoringCase)
{
    // Only the last extension decides: "photo.png.jpg" is a JPEG, while "archive.jpg.zip" has no
    // type despite its inner ".jpg". An empty type stands for a name that no entry matches.
    const struct {
        const char *file;
        const char *type;
    } cases[] = {
        {"IMG_0001.JPG", "image/jpeg"},
        {"a.jpg", "image/jpeg"},
        {"a.Jpeg", "image/jpeg"},
        {"scan.jfif", "image/jpeg"},
        {"scan.jpe", "image/jpeg"},
        {"scan.jfx", "image/tiff"},
        {"scan.TIF", "image/tiff"},
        {"scan.tiff", "image/tiff"},
        {"logo.png", "image/png"},
        {"anim.GIF", "image/gif"},
        {"layers.psd", "application/photoshop"},
        {"My Order.vedErera", "application/lumbrel"},
        {"My Order.VEDERERA", "application/lumbrel"},
        {"notes.txt", ""},
        {"noextension", ""},
        {"trailingpoint.", ""},
        {"archive.jpg.zip", ""},
        {"photo.png.jpg", "image/jpeg"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FileTypes::TypeOfName(c.file), QString(c.type)) << c.file;
}

TEST_F(FileTypesTest, FolderIsSpecialFolderWhateverItsName)
{
    // The folder must really exist: by its name alone "holiday.jpg" would be an image/jpeg. The
    // missing path is no folder, so its extension decides.
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("holiday.jpg"));
    EXPECT_EQ(FileTypes::TypeOf(dir.filePath("holiday.jpg")), "special/folder");
    EXPECT_EQ(FileTypes::TypeOf(dir.filePath("missing.JPG")), "image/jpeg");
}

TEST_F(FileTypesTest, DialogFilterOffersTheTypeInBothCases)
{
    EXPECT_EQ(MyFileTypes::ApplicationLumbrel().nameFilter(),
              "application/lumbrel (*.vedErera *.VEDERERA)");
    // Matching ignores case altogether: "x.VedErera" is neither of the two spellings the filter
    // lists.
    EXPECT_TRUE(MyFileTypes::ApplicationLumbrel().matches("x.VedErera"));
    EXPECT_FALSE(MyFileTypes::ApplicationLumbrel().matches("x.vedErera.txt"));
    EXPECT_EQ(FileTypes::Find("special/any")->nameFilter(), "special/any (*)");
}

} // namespace
