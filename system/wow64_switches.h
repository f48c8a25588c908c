// The WOW64 switches around a registry read on 64-bit Windows. Their entry points do not
// exist on every Windows the installer runs on, so each is looked up by name at each use
// instead of being imported; they are only called on a native 64-bit system.
#pragma once

#include <windows.h>

// Switches WOW64 file-system redirection off for the calling thread and saves the state
// to hand back to revert_fs_redirection. False when it could not be switched off (or the
// entry point is missing): the caller must then neither read nor revert.
bool disable_fs_redirection(void** saved_state);
bool revert_fs_redirection(void* saved_state);

// Registry reflection of one open key, off around its queries and on again afterwards.
// A missing entry point means the call is not made.
void disable_key_reflection(HKEY key);
void enable_key_reflection(HKEY key);

// Redirection off from construction to destruction, when the switch succeeded.
class FsRedirectionOff {
 public:
  FsRedirectionOff() : switched_off_(disable_fs_redirection(&saved_state_)) {}
  FsRedirectionOff(const FsRedirectionOff&) = delete;
  FsRedirectionOff& operator=(const FsRedirectionOff&) = delete;
  ~FsRedirectionOff() {
    if (switched_off_) revert_fs_redirection(saved_state_);
  }
  bool switched_off() const { return switched_off_; }

 private:
  void* saved_state_ = nullptr;
  bool switched_off_;
};

// Reflection of `key` off from construction to destruction (on afterwards, whatever it
// was before).
class KeyReflectionOff {
 public:
  explicit KeyReflectionOff(HKEY key) : key_(key) { disable_key_reflection(key_); }
  KeyReflectionOff(const KeyReflectionOff&) = delete;
  KeyReflectionOff& operator=(const KeyReflectionOff&) = delete;
  ~KeyReflectionOff() { enable_key_reflection(key_); }

 private:
  HKEY key_;
};
