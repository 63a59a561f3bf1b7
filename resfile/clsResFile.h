#pragma once
// clsResFile: writes a custom resource of the program's own file out to a
// temporary file, for components that can only open files.
//
// A custom resource is named by a number and a type name; it is the Qt
// resource ":/<TYPE>/<number>" compiled into the executable (type names are
// upper case, as Windows keeps them: "avi" finds ":/AVI/..."). The program
// carries the "AVI" resource 101 (an animation of turning gears, RLE8 video)
// and the "BMP" resource 102 (a picture of the same gears).
//
// No member shows a message. The class has no state; each call stands alone.

#include <QImage>
#include <QString>
#include <cstdint>

class clsResFile {
 public:
  // Writes the resource into a new temporary file with the extension
  // `strFileExt` (no dot). `strTEMP_Folder` names the folder to use; when it
  // is empty or missing a new folder is made under the user's temporary
  // folder, and `strTEMP_Folder` receives the folder used. `strTEMP_File`
  // receives the file's path. True when the bytes are there; false leaves
  // the (empty) temporary file under its temporary name.
  bool Load_Res_Data(std::int32_t lngResID, QString strResCustomName, const QString& strFileExt,
                     QString& strTEMP_Folder, QString& strTEMP_File);

  // Writes the resource as above, loads it as a picture and deletes the file.
  // A null image when the resource could not be written (the file stays);
  // throws mervane::Failure (481) when the bytes are no picture that the
  // platform's loader reads, leaving the written file.
  QImage Load_Pic_Data(std::int32_t lngResID, QString strResCustomName, const QString& strFileExt,
                       QString& strTEMP_Folder);

  // Renames the file to the extension `strFileExt`: the path up to and
  // including its last "." followed by the extension. The caller's path
  // receives the new name. Throws mervane::Failure when the rename fails.
  // Public so that it can be tested; the class itself uses it on its own
  // temporary files.
  void Change_Extension(QString& strFilePath, const QString& strFileExt);

 private:
  bool Save_Res_To_File(std::int32_t lngResID, const QString& strResCustomName,
                        QString& strFilePath, const QString& strFileExt);
};
