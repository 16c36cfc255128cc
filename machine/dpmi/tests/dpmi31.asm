; DPMI31: a 16-bit client calls INT 31h by group and shows what came back,
; a line per group: descriptors, DOS memory, extended memory, vectors,
; translation, the virtual IF and errors.
%include "dosprog.inc"
bits 16
org 100h

%macro dpmi 1
        mov ax, %1
        int 31h
%endmacro
; show_cf: AX if CF is set, else "ok".
%macro show_result 0
        call result
%endmacro

        keep_paras 200h
        dpmi_enter 0
        mov [psp], es
        push ds
        pop es

        ; descriptors: two, the increment, base/limit/rights, read through it
        mov cx, 2
        dpmi 0000h
        fail_if c
        mov [sel], ax
        dpmi 0003h
        print_word ax
        mov bx, [sel]
        mov cx, 0
        mov dx, 0400h                   ; the BIOS data area
        dpmi 0007h
        show_result
        mov dx, 0FFh
        xor cx, cx
        dpmi 0008h
        show_result
        mov cl, 0F2h                    ; DPL 3: refused
        dpmi 0009h
        show_result
        dpmi 0006h
        print_word dx
        push ds
        mov ds, [sel]
        mov si, [10h]                   ; equipment word, as at 0040:0010
        pop ds
        push ds
        mov bx, 40h
        dpmi 0002h
        mov ds, ax
        cmp ax, [cs:sel]
        mov bx, [10h]
        pop ds
        fail_if e
        expect si, bx
        mov bx, 40h
        dpmi 0002h
        mov cx, ax
        mov bx, 40h
        dpmi 0002h
        expect ax, cx                   ; the same selector every time
        mov bx, ax
        dpmi 0001h                      ; which is never freed
        show_result
        mov bx, [sel]
        dpmi 0001h
        show_result
        mov bx, [sel]
        dpmi 0001h                      ; twice
        show_result
        mov bx, 0Ch
        dpmi 000Dh                      ; a specific one
        show_result
        mov bx, [sel]
        add bx, 8
        mov di, desc
        dpmi 000Bh
        print_word [desc + 5]
        print_crlf

        ; DOS memory: 1100h paragraphs over two selectors, written at the end, shrunk, freed
        mov bx, 1100h
        dpmi 0100h
        fail_if c
        mov [dosel], dx
        mov [doseg], ax
        push ds
        add dx, 8
        mov ds, dx
        mov word [0FFEh], 1234h
        lsl ax, dx
        pop ds
        print_word ax
        mov bx, [doseg]
        add bx, 10FFh
        dpmi 0002h
        push ds
        mov ds, ax
        mov ax, [0Eh]
        pop ds
        print_word ax
        mov dx, [dosel]
        mov bx, 100h
        dpmi 0102h
        show_result
        mov dx, [dosel]
        dpmi 0101h
        show_result
        mov dx, [dosel]
        dpmi 0101h
        show_result
        mov bx, 0FFFFh
        dpmi 0100h
        show_result
        print_crlf

        ; extended memory: 1 MB, its last word through a selector, grown, freed
        mov bx, 10h
        xor cx, cx
        dpmi 0501h
        fail_if c
        mov [handle], di
        mov [handle + 2], si
        mov dx, cx
        mov cx, bx
        mov cx, 1
        dpmi 0000h
        mov [sel + 16], ax
        mov bx, ax
        mov cx, [handle + 2]            ; the block's last 64 KiB
        add cx, 0Fh
        mov dx, [handle]
        dpmi 0007h
        xor cx, cx
        mov dx, 0FFFFh
        dpmi 0008h
        show_result
        push es
        mov es, [sel + 16]
        mov word [es:0FFFEh], 5A5Ah
        pop es
        mov bx, 20h
        xor cx, cx
        mov si, [handle + 2]
        mov di, [handle]
        dpmi 0503h
        show_result
        mov bx, [sel + 16]
        mov dx, di
        mov cx, si
        add cx, 0Fh
        dpmi 0007h
        push es
        mov es, [sel + 16]
        mov ax, [es:0FFFEh]
        pop es
        print_word ax
        dpmi 0502h
        show_result
        dpmi 0502h
        show_result
        xor bx, bx
        xor cx, cx
        dpmi 0501h
        show_result
        mov di, info
        dpmi 0500h
        show_result
        print_crlf

        ; vectors: INT 60h in protected mode to a handler of ours, back, and the real-mode one
        mov bl, 60h
        dpmi 0204h
        mov [old60], dx
        mov [old60 + 2], cx
        mov cx, cs
        mov dx, handler
        mov bl, 60h
        dpmi 0205h
        show_result
        mov ax, 1
        int 60h
        print_word ax
        mov dx, [old60]
        mov cx, [old60 + 2]
        mov bl, 60h
        dpmi 0205h
        mov bl, 21h
        dpmi 0200h
        mov ax, cx
        or ax, dx
        fail_if z
        mov bl, 0Dh
        dpmi 0202h
        show_result
        mov bl, 20h
        dpmi 0202h
        show_result
        print_crlf

        ; translation: DOS's version through 0300h, a real-mode stack given
        mov word [call_ax], 3000h
        mov bl, 21h
        xor cx, cx
        mov di, callstruct
        dpmi 0300h
        show_result
        mov ax, [call_ax]
        print_word ax
        mov ax, [call_ax]               ; and the same through the interrupt itself
        mov ah, 30h
        int 21h
        expect ax, [call_ax]

        ; the virtual IF
        cli
        dpmi 0901h
        print_word ax
        dpmi 0902h
        print_word ax
        dpmi 0900h
        print_word ax
        sti
        ; unknown functions
        dpmi 0604h
        show_result
        dpmi 0A00h
        show_result
        dpmi 0FFFFh
        show_result
        print_crlf
        exit 0

handler:
        mov ax, 6060h
        iret

result: jc .bad
        push dx
        mov dx, okay
        mov ah, 09h
        int 21h
        pop dx
        ret
.bad:   print_word ax
        ret

okay:   db "ok ", "$"
entry:  dd 0
psp:    dw 0
sel:    times 10 dw 0
dosel:  dw 0
doseg:  dw 0
handle: dd 0
old60:  dd 0
desc:   times 8 db 0
info:   times 48 db 0
callstruct:
        times 1Ch db 0
call_ax: dd 0
        times 32h - 20h db 0
        align 16
        times 256 db 0
stack_top:
