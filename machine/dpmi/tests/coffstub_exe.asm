; COFFSTUB.EXE: the loader in front of a 32-bit COFF image (the image is
; appended to this file: COFFSTUB.EXE + image = the program). It finds its
; own file through the environment, reads the COFF headers behind the stub,
; asks INT 2Fh 1687h for a host that takes 32-bit clients, switches as one,
; puts the image's sections into a block of extended memory (0501h) and
; jumps to its entry with:
;   CS      32-bit code selector, base = the block, limit = the block's size
;   DS ES SS  32-bit data selector over the same bytes; ESP = the block's top
;   FS      the PSP's selector; GS a selector for a 4 KiB DOS transfer buffer
;   EBX     the transfer buffer's real-mode segment
; Without such a host it says so and ends with exit code 1; a file that is
; no COFF image ends it with code 2.
kHeader equ 32
section .hdr start=0
        db 'MZ'
        dw stub_bytes % 512
        dw (stub_bytes + 511) / 512
        dw 0                            ; no relocations
        dw kHeader / 16
        dw 0                            ; no extra paragraphs: the stack is inside
        dw 0FFFFh
        dw 0                            ; SS = CS
        dw stack_top                    ; SP
        dw 0
        dw start                        ; IP
        dw 0                            ; CS
        dw 1Ch
        dw 0
        times kHeader - ($ - $$) db 0

section .text follows=.hdr vstart=0
bits 16
cpu 286                                 ; until the host is known to take 32-bit clients
start:  mov ax, cs
        mov ds, ax
        mov [psp], es
        mov bx, (stub_bytes - kHeader) / 16 + 16 + 1
        mov ah, 4Ah                     ; keep the stub (and its PSP) only
        int 21h
        ; this file's name follows the environment's strings and a word
        mov es, [es:2Ch]
        xor di, di
        xor al, al
        mov cx, 8000h
        cld
.env:   repne scasb
        cmp byte [es:di], 0
        jne .env
        add di, 3
        push ds
        push es
        pop ds
        mov dx, di
        mov ax, 3D00h
        int 21h
        pop ds
        jc not_coff
        mov [file], ax
        mov bx, ax
        mov ax, 4200h                   ; the COFF headers behind the stub
        xor cx, cx
        mov dx, stub_bytes
        int 21h
        mov ah, 3Fh
        mov cx, heads_len
        mov dx, heads
        int 21h
        jc not_coff
        cmp ax, 48
        jb not_coff
        cmp word [heads], 014Ch         ; i386
        jne not_coff
        cmp word [heads + 20], 010Bh    ; the executable's optional header
        jne not_coff
        mov ax, [heads + 2]             ; sections that fit the buffer
        cmp ax, (heads_len - 48) / 40
        ja not_coff
        mov [sections], ax

        mov ax, 1687h
        int 2Fh
        test ax, ax
        jnz no_host
        test bl, 1
        jz no_host
        mov [entry], di
        mov [entry + 2], es
        mov bx, si
        mov ah, 48h
        int 21h
        jc no_host
        mov [area], ax
        mov bx, 100h                    ; the transfer buffer
        mov ah, 48h
        int 21h
        jc no_host
        mov [tbseg], ax
        mov es, [area]
        mov ax, 1
        call far [entry]
        jc no_host

cpu 386
        ; protected mode, still 16-bit code: DS = SS = this stub, ES = PSP
        mov [pspsel], es
        push ds
        pop es
        mov bx, [tbseg]
        mov ax, 0002h
        int 31h
        mov [tbsel], ax
        call image_size                 ; the block: the sections and 64 KiB of stack
        mov bx, [size + 2]
        mov cx, [size]
        mov ax, 0501h
        int 31h
        jc fail
        mov [base], cx
        mov [base + 2], bx
        mov cx, 3                       ; code, data, and one to copy through
        xor ax, ax
        int 31h
        jc fail
        mov [code32], ax
        add ax, 8
        mov [data32], ax
        add ax, 8
        mov [window], ax
        mov bx, ax                      ; 64 KiB through the window
        xor cx, cx
        mov dx, 0FFFFh
        mov ax, 0008h
        int 31h
        jc fail
        mov bx, [code32]
        mov cx, 409Ah                   ; code, 32-bit
        call describe
        mov bx, [data32]
        mov cx, 4092h                   ; data, big
        call describe

        mov si, heads + 48              ; each section: contents or zeros
        mov bp, [sections]
.section:
        test bp, bp
        jz .loaded
        mov ax, [si + 36]
        test ax, 60h                    ; code or data: read
        jz .bss
        call load_section
        jmp .next
.bss:   test ax, 80h
        jz .next
        call zero_section
.next:  add si, 40
        dec bp
        jmp .section
.loaded:
        mov word [rc + 1Ch], 3E00h
        mov ax, [file]
        mov [rc + 10h], ax
        call dos

        mov ax, [data32]
        mov es, ax
        mov ss, ax
        mov esp, [size]
        mov fs, [pspsel]
        mov gs, [tbsel]
        mov ax, [heads + 20 + 16]       ; the entry point
        mov [target], ax
        mov ax, [code32]
        mov [target + 2], ax
        movzx ebx, word [tbseg]
        mov ds, [data32]
        jmp far [cs:target]

; Base and limit (the block), then the rights in CX, of the selector in BX.
describe:
        mov ax, 0009h
        int 31h
        jc fail
        mov cx, [base + 2]
        mov dx, [base]
        mov ax, 0007h
        int 31h
        jc fail
        mov dx, [size]
        mov cx, [size + 2]
        sub dx, 1
        sbb cx, 0
        mov ax, 0008h
        int 31h
        jc fail
        ret

; size = the highest section end, 4 KiB rounded, plus the stack.
image_size:
        mov si, heads + 48
        mov cx, [sections]
        xor ax, ax
        xor dx, dx
.each:  jcxz .round
        mov bx, [si + 12]               ; virtual address + size
        mov di, [si + 14]
        add bx, [si + 16]
        adc di, [si + 18]
        cmp di, dx
        jb .less
        ja .more
        cmp bx, ax
        jbe .less
.more:  mov ax, bx
        mov dx, di
.less:  add si, 40
        dec cx
        jmp .each
.round: add ax, 0FFFh
        adc dx, 1                       ; + 64 KiB of stack
        and ax, 0F000h
        mov [size], ax
        mov [size + 2], dx
        ret

; The window's base at the block plus DX:AX.
window_at:
        add ax, [base]
        adc dx, [base + 2]
        mov cx, dx
        mov dx, ax
        mov bx, [window]
        mov ax, 0007h
        int 31h
        jc fail
        ret

; The section at SI from the file, 4 KiB at a time through the transfer buffer.
load_section:
        mov word [rc + 1Ch], 4200h      ; seek to stub_bytes + its file offset
        mov ax, [file]
        mov [rc + 10h], ax
        mov ax, [si + 20]
        mov dx, [si + 22]
        add ax, stub_bytes
        adc dx, 0
        mov [rc + 18h], dx
        mov [rc + 14h], ax
        call dos
        mov ax, [si + 16]               ; bytes left
        mov dx, [si + 18]
        mov [left], ax
        mov [left + 2], dx
        mov word [done], 0
        mov word [done + 2], 0
.chunk: mov cx, 1000h
        cmp word [left + 2], 0
        jne .read
        cmp word [left], cx
        jae .read
        mov cx, [left]
.read:  jcxz .end
        mov [rc + 18h], cx
        mov word [rc + 1Ch], 3F00h
        mov ax, [file]
        mov [rc + 10h], ax
        mov ax, [tbseg]
        mov [rc + 24h], ax
        mov word [rc + 14h], 0
        push cx
        call dos
        pop cx
        cmp [rc + 1Ch], cx
        jne fail
        mov ax, [si + 12]               ; to its address + done
        mov dx, [si + 14]
        add ax, [done]
        adc dx, [done + 2]
        push cx
        call window_at
        pop cx
        push ds
        push es
        push si
        mov es, [window]
        mov ds, [tbsel]
        xor si, si
        xor di, di
        rep movsb
        pop si
        pop es
        pop ds
        mov ax, [rc + 1Ch]
        add [done], ax
        adc word [done + 2], 0
        sub [left], ax
        sbb word [left + 2], 0
        jmp .chunk
.end:   ret

; The section at SI zeroed, 32 KiB at a time.
zero_section:
        mov ax, [si + 16]
        mov dx, [si + 18]
        mov [left], ax
        mov [left + 2], dx
        mov ax, [si + 12]
        mov dx, [si + 14]
        mov [done], ax
        mov [done + 2], dx
.chunk: mov cx, 8000h
        cmp word [left + 2], 0
        jne .zero
        cmp word [left], cx
        jae .zero
        mov cx, [left]
.zero:  jcxz .end
        mov ax, [done]
        mov dx, [done + 2]
        push cx
        call window_at
        pop cx
        push es
        mov es, [window]
        xor di, di
        xor al, al
        push cx
        rep stosb
        pop cx
        pop es
        add [done], cx
        adc word [done + 2], 0
        sub [left], cx
        sbb word [left + 2], 0
        jmp .chunk
.end:   ret

; INT 21h in real mode with the structure at rc (0300h); ends on CF.
dos:    push es
        push ds
        pop es
        mov bl, 21h
        xor bh, bh
        xor cx, cx
        mov di, rc
        mov ax, 0300h
        int 31h
        pop es
        jc fail
        test byte [rc + 20h], 1
        jnz fail
        ret

fail:   mov ax, 4CFEh
        int 21h
no_host:
        mov dx, no_host_text
        mov ah, 09h
        int 21h
        mov ax, 4C01h
        int 21h
not_coff:
        mov dx, not_coff_text
        mov ah, 09h
        int 21h
        mov ax, 4C02h
        int 21h

no_host_text:   db "no 32-bit DPMI host", 13, 10, "$"
not_coff_text:  db "no COFF image behind the stub", 13, 10, "$"
psp:    dw 0
file:   dw 0
sections: dw 0
entry:  dd 0
area:   dw 0
tbseg:  dw 0
tbsel:  dw 0
pspsel: dw 0
code32: dw 0
data32: dw 0
window: dw 0
base:   dd 0
size:   dd 0
left:   dd 0
done:   dd 0
target: dd 0
rc:     times 32h db 0
heads:  times 48 + 8 * 40 db 0
heads_len equ $ - heads
        align 16, db 0
        times 512 db 0
stack_top:
        times (512 - (kHeader + $ - $$) % 512) % 512 db 0
stub_bytes equ kHeader + ($ - $$)
