// Loads one of our stand-in libraries by absolute path and looks up its entry points.
#pragma once

#include <string>

class SharedLibrary
{
  public:
    SharedLibrary() = default;
    ~SharedLibrary() { Unload(); }
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Only absolute paths are loaded, never a name looked up on a search path or in the
    // working folder. False with Error() set on failure.
    bool Load(const char* absolutePath);
    void Unload();
    bool IsLoaded() const { return handle_ != nullptr; }
    void* Symbol(const char* name) const;
    template <typename Fn> Fn Function(const char* name) const
    {
        return reinterpret_cast<Fn>(Symbol(name));
    }
    const std::string& Error() const { return error_; }

  private:
    void* handle_ = nullptr;
    std::string error_;
};
