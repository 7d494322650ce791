// Collects the libraries' error messages per thread, so that a failed open can report FFmpeg's own reason
// ("The specified picture size ... is not valid") and not just "Invalid argument".
#pragma once
#include <memory>
#include <string>

namespace media {
namespace enc {

class LibErrors {
 public:
  LibErrors();
  ~LibErrors();
  LibErrors(const LibErrors&) = delete;
  LibErrors& operator=(const LibErrors&) = delete;

  // Forgets what the calling thread logged so far.
  void Clear();
  // The error lines the calling thread logged since Clear(), joined with spaces, without their "[ctx @ 0x..]" prefix.
  std::string Text() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

// "what: err text (library reason)", or "what: err text" when the library said nothing.
std::string WithReason(const std::string& what, int err, const std::string& reason);

}  // namespace enc
}  // namespace media
