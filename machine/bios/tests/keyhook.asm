; KEYHOOK mode: reads typed keys as a program with its own keyboard handler
; does, and shows what it got, until q.
;   O  own INT 09h handler: reads port 60h, sends the EOI itself; shows scan codes
;   C  the same handler chained to the BIOS's; shows scan codes, and =c for
;      each key the BIOS queued
;   P  IRQ 1 masked at port 21h, port 64h polled; shows scan codes
;   H  an INT 15h 4Fh hook that turns a into b and swallows x; shows keys
bits 16
cpu 286
org 100h
%include "dosprog.inc"

start:
        mov si, 81h             ; the mode letter, after any blanks
.blank: lodsb
        cmp al, ' '
        je .blank
        mov [mode], al
        cmp al, 'P'
        jne .notp
        jmp poll
.notp:  cmp al, 'H'
        jne .noth
        jmp hook15
.noth:

        mov ax, 3509h
        int 21h
        mov [old9], bx
        mov [old9 + 2], es
        mov dx, handler
        mov ax, 2509h
        int 21h
        sti
.next:  call take_code
        call hex
        cmp byte [mode], 'C'
        jne .own
.queued:
        mov ah, 01h             ; keys the BIOS queued meanwhile
        int 16h
        jz .check
        mov ah, 00h
        int 16h
        cmp al, 'q'
        jne .show
        mov [quit], al
.show:
        mov dl, '='
        call putc
        mov dl, al
        call putc
        mov dl, ' '
        call putc
        jmp .queued
.check: cmp byte [quit], 'q'     ; q queued and its codes all shown: done
        jne .next
        mov al, [head]
        cmp al, [tail]
        je .done
        jmp .next
.own:   cmp al, 10h             ; q pressed
        jne .next
.done:  push ds
        lds dx, [old9]
        mov ax, 2509h
        int 21h
        pop ds
        jmp finish

; Scan codes from the handler's ring, waiting for one in HLT.
take_code:
        cli
        mov bl, [tail]
        cmp bl, [head]
        jne .have
        sti
        hlt
        jmp take_code
.have:  xor bh, bh
        mov al, [ring + bx]
        inc byte [tail]
        sti
        ret

handler:
        push ax
        push bx
        in al, 60h
        mov bl, [cs:head]
        xor bh, bh
        mov [cs:ring + bx], al
        inc byte [cs:head]
        pop bx
        cmp byte [cs:mode], 'C'
        je .chain
        mov al, 20h
        out 20h, al
        pop ax
        iret
.chain: pop ax
        jmp far [cs:old9]

poll:
        in al, 21h
        mov [mask], al
        or al, 02h
        out 21h, al
        in al, 21h              ; the mask reads back
        call hex
.wait:  in al, 64h
        test al, 01h
        jz .wait
        in al, 60h
        call hex
        cmp al, 10h
        jne .wait
        mov al, [mask]
        out 21h, al
        jmp finish

hook15:
        mov ax, 3515h
        int 21h
        mov [old15], bx
        mov [old15 + 2], es
        mov dx, intercept
        mov ax, 2515h
        int 21h
.read:  mov ah, 00h
        int 16h
        mov dl, al
        call putc
        cmp al, 'q'
        jne .read
        push ds
        lds dx, [old15]
        mov ax, 2515h
        int 21h
        pop ds
        jmp finish

intercept:
        cmp ah, 4Fh
        jne .pass
        mov ah, al
        and ah, 7Fh
        cmp ah, 2Dh             ; x: swallowed
        je .swallow
        cmp ah, 1Eh             ; a becomes b, its release too
        jne .keep
        and al, 80h
        or al, 30h
.keep:  mov ah, 4Fh
        stc
        retf 2
.swallow:
        mov ah, 4Fh
        clc
        retf 2
.pass:  jmp far [cs:old15]

finish:
        mov dx, crlf
        mov ah, 09h
        int 21h
        mov ax, 4C00h
        int 21h

hex:    print_hex8 al               ; AL in hex and a blank
        mov dl, ' '
        jmp putc

putc:   push ax
        mov ah, 02h
        int 21h
        pop ax
        ret

mode    db 0
quit    db 0
mask    db 0
head    db 0
tail    db 0
old9    dd 0
old15   dd 0
crlf    db 13, 10, "$"
ring    times 256 db 0
