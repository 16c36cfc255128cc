; STORM: writes every device port of the machine in a tight loop with
; interrupts off, never reading the answers: reset and echo commands to the
; keyboard (each answered through port 60h), controller commands that reply,
; and changing values to the interrupt controllers, the timer and the
; speaker, the serial and parallel ports. Runs until the machine stops it.
bits 16
cpu 8086
org 100h

start:
        cli
        xor bx, bx
.again: mov si, ports
.next:  lodsw
        or ax, ax
        jz .again
        mov dx, ax
        mov al, bl
        inc bl
        out dx, al
        mov al, 0FFh            ; keyboard reset: an ACK and a self-test result
        out 60h, al
        mov al, 0EEh            ; echo
        out 60h, al
        mov al, 20h             ; read the command byte: one more reply
        out 64h, al
        jmp .next

ports:  dw 20h, 21h, 0A0h, 0A1h, 40h, 41h, 42h, 43h, 61h, 60h, 64h
        dw 3F8h, 3F9h, 3FBh, 3FCh, 2F8h, 378h, 37Ah, 278h, 70h, 71h, 92h, 3D4h, 3D5h, 0
