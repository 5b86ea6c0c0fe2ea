; A stand-in second boot record for the boot test: it says that it ran on
; the first serial port and ends the emulator through its debug-exit port.
bits 16
org 0x7E00

start:
        mov si, marker
.next:
        mov al, [si]
        test al, al
        jz .done
        mov dx, 0x3F8
        out dx, al
        inc si
        jmp .next
.done:
        mov al, 0x21
        out 0xF4, al
.halt:
        hlt
        jmp .halt

marker: db "OVSBR-MARKER: second boot record is running", 13, 10, 0

        times 510 - ($ - $$) db 0
        dw 0xAA55
        times 7680 - ($ - $$) db 0
