/* The installer stub, built into mkinstaller so that the tool is one self-contained file.
   __USER_LABEL_PREFIX__ is "_" on 32-bit Windows and empty on Linux. */
#define CONCAT2(a, b) a##b
#define CONCAT(a, b) CONCAT2(a, b)
#define SYMBOL(name) CONCAT(__USER_LABEL_PREFIX__, name)

#if defined(__ELF__)
  .section .rodata
#else
  .section .rdata, "dr"
#endif
  .balign 16
  .globl SYMBOL(embedded_stub_begin)
  .globl SYMBOL(embedded_stub_end)
SYMBOL(embedded_stub_begin):
  .incbin INSTALLER_STUB_PATH
SYMBOL(embedded_stub_end):
#if defined(__ELF__)
  .section .note.GNU-stack, "", @progbits
#endif
