#pragma once
// While a CreationMaskScope lives, the files this process creates get no
// permission for group or others that the model file does not give them
// (and none for the group when the model's group is not the creator's):
// for a callee that creates its files with a fixed mode, such as the
// database engine writing a compacted copy. The mask of file creation
// (umask) is the process's own, so the scope belongs around a call on the
// one thread that creates files; it only ever narrows what other threads
// create meanwhile. The previous mask comes back at the end.

#include <QString>


namespace platform {

class CreationMaskScope {
 public:
  // A model that cannot be read withholds everything from group and others.
  explicit CreationMaskScope(const QString& modelFile);
  ~CreationMaskScope();
  CreationMaskScope(const CreationMaskScope&) = delete;
  CreationMaskScope& operator=(const CreationMaskScope&) = delete;

 private:
  unsigned previous_ = 0;  // the mask before the scope (POSIX mode_t)
};

}  // namespace platform
