#include "resfile/clsResFile.h"

#include <QFile>
#include <QImageReader>

#include "core/failure.h"
#include "fileutil/clsDFInfo.h"
#include "platform/files.h"

namespace {


// Number 101 of type "custom" becomes ":/CUSTOM/101". Resource paths are case-sensitive, so the
// upper-casing lets callers write the type in any case.
QString resourcePath(std::int32_t lngResID, const QString& strResCustomName) {
  return QStringLiteral(":/") + strResCustomName.toUpper() + QLatin1Char('/') +
         QString::number(lngResID);
}

QByteArray readResource(std::int32_t lngResID, const QString& strResCustomName) {
  QFile resource(resourcePath(lngResID, strResCustomName));
  if (!resource.open(QIODevice::ReadOnly)) {
    throw mervane::Failure(mervane::errnum::kFileNotFound,
                           "The program carries no resource " + std::to_string(lngResID) +
                               " of type \"" + strResCustomName.toStdString() + "\".");
  }
  return resource.readAll();
}

void writeBytes(const QString& strFilePath, const QByteArray& bytes) {
  QFile file(strFilePath);
  // A short write counts as a failure. The flush brings out errors from buffered data here, where
  // they can still be reported; the destructor would close the file silently.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() ||
      !file.flush()) {
    throw mervane::Failure(mervane::errnum::kPathFileAccess,
                           "Cannot write the file \"" + strFilePath.toStdString() +
                               "\". Check that its folder exists and can be written.");
  }
}

// A new empty temporary file in `strTEMP_Folder` (or in a new folder under
// the user's temporary folder), with a "_" and two random letters prefix.
QString makeTemporaryFile(QString& strTEMP_Folder) {
  clsDFInfo objDFInfo;
  QString strTEMP_File;
  QString strPrefix;
  objDFInfo.Create_A_Temp_File(strTEMP_Folder, strTEMP_File, strPrefix);
  return strTEMP_File;
}

}  // namespace

bool clsResFile::Load_Res_Data(std::int32_t lngResID, QString strResCustomName,
                               const QString& strFileExt, QString& strTEMP_Folder,
                               QString& strTEMP_File) {
  strTEMP_File.clear();
  // Runs outside the try block of Save_Res_To_File, so a failure thrown while making the file
  // reaches the caller instead of becoming false.
  strTEMP_File = makeTemporaryFile(strTEMP_Folder);
  return Save_Res_To_File(lngResID, strResCustomName, strTEMP_File, strFileExt);
}

QImage clsResFile::Load_Pic_Data(std::int32_t lngResID, QString strResCustomName,
                                 const QString& strFileExt, QString& strTEMP_Folder) {
  QString strFilePath = makeTemporaryFile(strTEMP_Folder);
  if (!Save_Res_To_File(lngResID, strResCustomName, strFilePath, strFileExt)) return QImage();

  QImage picture;
  QString whyNot;
  {
    // The reader keeps the file open while it lives; Windows deletes no
    // open file, so it is gone before the file is.
    QImageReader reader(strFilePath);
    picture = reader.read();
    whyNot = reader.errorString();
  }
  if (picture.isNull()) {
    throw mervane::Failure(mervane::errnum::kInvalidPicture,
                           "Invalid picture: \"" + strFilePath.toStdString() +
                               "\" holds no picture that can be loaded (" + whyNot.toStdString() + ").");
  }
  platform::deleteFile(strFilePath);
  return picture;
}

bool clsResFile::Save_Res_To_File(std::int32_t lngResID, const QString& strResCustomName,
                                  QString& strFilePath, const QString& strFileExt) {
  try {
    const QByteArray bytes = readResource(lngResID, strResCustomName);
    writeBytes(strFilePath, bytes);
    // Comes last because it updates strFilePath: the bytes go to the existing temporary file
    // first, and then that file moves to its final name.
    Change_Extension(strFilePath, strFileExt);
    return true;
  } catch (const mervane::Failure&) {
    return false;
  }
}

void clsResFile::Change_Extension(QString& strFilePath, const QString& strFileExt) {
  const qsizetype lastDot = strFilePath.lastIndexOf(QLatin1Char('.'));
  // Keeps everything up to and including the last dot, so the extension is given without one:
  // "/tmp/_ab1.tmp" with "png" becomes "/tmp/_ab1.png".
  const QString newPath = strFilePath.left(lastDot + 1) + strFileExt;
  // QFile::rename does not overwrite, so an existing file of the new name makes it fail.
  // strFilePath changes only after success and until then names the file that is really there.
  if (!QFile::rename(strFilePath, newPath)) {
    throw mervane::Failure(mervane::errnum::kPathFileAccess,
                           "Cannot rename \"" + strFilePath.toStdString() + "\" to \"" +
                               newPath.toStdString() +
                               "\". A file of that name may already exist.");
  }
  strFilePath = newPath;
}
