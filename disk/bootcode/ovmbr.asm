; The product's MBR boot code: 423 bytes at the start of a USB boot drive.
;
; BIOS loads it at 0000:7C00 with the boot drive in DL. It loads the fifteen
; 512-byte sectors behind sector 0 (the second boot record, disk bytes 512 to
; 8,191) to 0000:7E00, right behind itself, and jumps there with DL kept.
; When they cannot be read, or their first sector does not end in the boot
; marker 55 AA (no second boot record there), it prints "Missing helper."
; and halts.
;
; Fixed bytes that the layout log recognises: the jump at 0, zeros up to 89,
; CR LF and the message at 402, two zeros at 419, 3F FF at 421 (the default
; geometry: 63 sectors per track, 255 heads, used for the CHS fallback).

bits 16
org 0x7C00

SBR_LOAD    equ 0x7E00
SBR_SECTORS equ 15

start:
        jmp short main
        nop
        times 90 - ($ - $$) db 0

boot_drive:     db 0
read_tries:     db 0
        times 96 - ($ - $$) db 0

main:
%if main - start != 96
%error "the entry must be at byte 96"
%endif
        cli
        xor ax, ax
        mov ss, ax
        mov sp, 0x7C00
        mov ds, ax
        mov es, ax
        sti
        cld
        mov [boot_drive], dl

        ; LBA read through the BIOS extensions when the BIOS has them.
        mov ah, 0x41
        mov bx, 0x55AA
        int 0x13
        jc .chs
        cmp bx, 0xAA55
        jne .chs
        test cl, 1
        jz .chs
        mov si, dap
        mov dl, [boot_drive]
        mov ah, 0x42
        int 0x13
        jnc .loaded

.chs:   ; Cylinder 0, head 0, sectors 2 to 16: every USB geometry has them.
        mov byte [read_tries], 3
.retry:
        mov ax, 0x0200 | SBR_SECTORS
        mov bx, SBR_LOAD
        mov cx, 0x0002
        xor dh, dh
        mov dl, [boot_drive]
        int 0x13
        jnc .loaded
        xor ah, ah
        mov dl, [boot_drive]
        int 0x13
        dec byte [read_tries]
        jnz .retry
        jmp missing

.loaded:
        cmp word [SBR_LOAD + 510], 0xAA55
        jne missing
        mov dl, [boot_drive]
        jmp 0x0000:SBR_LOAD

missing:
        mov si, message
.next:
        lodsb
        test al, al
        jz .halt
        mov ah, 0x0E
        mov bx, 0x0007
        int 0x10
        jmp .next
.halt:
        hlt
        jmp .halt

dap:    db 0x10, 0
        dw SBR_SECTORS
        dw SBR_LOAD, 0x0000
        dq 1

        times 402 - ($ - $$) db 0
message:
        db 13, 10, "Missing helper.", 0, 0
        db 0x3F, 0xFF
%if $ - $$ != 423
%error "the boot code must be 423 bytes"
%endif
