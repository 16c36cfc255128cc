; DPMICRIT [F|R|I|A]: a 16-bit client with an INT 24h handler of its own
; writes a byte to PRN (handle 4), which has nothing attached: DOS's write
; fault reaches the handler, which answers Fail (F, the default), Retry then
; Fail (R), Ignore (I) or Abort (A). Shows the write's AX and CF, the calls
; of the handler and the AH and DI it was given; exits with code 24. With W
; first it is a 32-bit client and its handler returns with IRETD.
%include "dosprog.inc"
bits 16
org 100h

%macro dpmi 1
        mov ax, %1
        int 31h
%endmacro

        keep_paras 100h
        mov bl, [80h]                   ; the answers: the tail's last character
        xor bh, bh
        mov al, [80h + bx]
        mov si, answer_table
.find:  cmp byte [si], 0
        je .found
        cmp [si], al
        je .found
        add si, 3
        jmp .find
.found: mov ax, [si + 1]
        mov [answers], ax
        mov dx, pm_int24
        cmp byte [81h], 'W'
        je .wide
        cmp byte [82h], 'W'
        jne .enter
.wide:  mov byte [wide], 1
        mov dx, pm_int24_wide
.enter: push dx
        dpmi_enter [wide]
        pop dx
        mov [datasel], ds

        mov bl, 24h
        mov cx, cs
        cmp byte [wide], 0
        je .hook
        movzx edx, dx
.hook:  dpmi 0205h
        fail_if c
        mov ah, 40h
        mov bx, 4
        mov cx, 1
        mov dx, answers
        int 21h
        sbb bx, bx
        print_word ax
        print_word bx
        print_word [calls]
        print_word [seen_ax]
        print_word [seen_di]
        print_crlf
        exit 24

pm_int24:
        call answer
        iret
pm_int24_wide:
        call answer
        iretd

; The handler's answer into AL; counts the call.
answer: push ds
        push bx
        mov ds, [cs:datasel]
        mov [seen_ax], ax
        mov [seen_di], di
        mov bx, [calls]
        inc word [calls]
        cmp bx, 1
        jbe .answer
        mov bx, 1
.answer:
        mov al, [answers + bx]
        pop bx
        pop ds
        ret

; A character and the handler's first and later answers (1 Retry, 2 Abort,
; 3 Fail, 0 Ignore); the row with 0 is the default.
answer_table:
        db 'R', 1, 3
        db 'I', 0, 0
        db 'A', 2, 2
        db 0, 3, 3
entry:  dd 0
datasel: dw 0
wide:   dw 0
answers: dw 0
calls:  dw 0
seen_ax: dw 0
seen_di: dw 0
        align 16
        times 256 db 0
stack_top:
