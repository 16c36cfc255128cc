; MEM [/C] [/D | /DEBUG] [/F]: conventional and upper memory from the DOS
; memory-block chain (its first block from INT 21h 52h, upper memory linked
; while it looks); extended memory from the BIOS and the XMS driver, and
; expanded memory from the EMS manager, when there are.
%include "lib.inc"

MAXOWNERS equ 64
MAXBLOCKS equ 8192              ; a longer chain is a damaged one
UPPER     equ 0A000h

main:
        mov [psp_seg], cs
.arg:   call arg_next
        jc .run
        cmp al, '/'
        jne .bad
        mov di, switches
.sw:    mov bl, [di]
        test bl, bl
        jz .bad
        push si
        push di
        inc si
        call same_word
        pop di
        pop si
        je .set
        call str_skip
        inc di
        jmp .sw
.set:   call str_skip
        mov bl, [di]
        or [mode], bl
        jmp .arg
.bad:   cmp byte [si], '/'
        je .badsw
        jmp die_param
.badsw: jmp die_switch

.run:   mov ax, 5802h
        int 21h
        mov [saved_link], al
        mov ax, 5803h                   ; fails harmlessly without upper memory
        mov bx, 1
        int 21h
        mov word [visit], tally
        call walk_chain
        jc .damaged
        test byte [mode], M_DEBUG
        jz .nodebug
        call show_chain
        jc .damaged
.nodebug:
        test byte [mode], M_CLASS
        jz .noclass
        call show_classes
.noclass:
        test byte [mode], M_FREE
        jz .nofree
        call show_free
        jc .damaged
.nofree:
        call show_summary
        call restore_link
        xor al, al
        jmp exit
.damaged:
        call restore_link
        mov si, s_damaged
        mov al, 2
        jmp die

restore_link:
        mov ax, 5803h
        mov bl, [saved_link]
        xor bh, bh
        int 21h
        ret

; ZF when the zero-terminated words at SI and DI are the same (SI upper-cased).
same_word:
        lodsb
        call upcase_al
        cmp al, [di]
        jne .done
        inc di
        test al, al
        jnz same_word
.done:  ret

; DI behind the zero of the text at DI.
str_skip:
        cmp byte [di], 0
        je .done
        inc di
        jmp str_skip
.done:  inc di
        ret

; --- the chain -------------------------------------------------------------------

; Calls [visit] for every block with ES = its header, AX = its size in
; paragraphs, DX = its owner. Carry when the chain is damaged.
walk_chain:
        mov ah, 52h
        int 21h
        mov ax, [es:bx-2]
        mov cx, MAXBLOCKS
.block: mov es, ax
        mov bl, [es:0]
        cmp bl, 'M'
        je .good
        cmp bl, 'Z'
        jne .bad
.good:  push ax
        push cx
        mov ax, [es:3]
        mov dx, [es:1]
        call [visit]
        pop cx
        pop ax
        cmp byte [es:0], 'Z'
        je .end
        add ax, [es:3]
        jc .bad
        inc ax
        jz .bad
        loop .block
.bad:   push cs
        pop es
        stc
        ret
.end:   push cs
        pop es
        clc
        ret

; ZF when the block at ES is a system block that links or splits regions.
is_link:
        cmp word [es:1], 8
        jne .done
        cmp word [es:8], 'SC'
.done:  ret

; Carry clear when the block at ES lies in upper memory, set when below.
is_upper:
        push ax
        mov ax, es
        cmp ax, UPPER
        pop ax
        ret

; Sums up a block: totals, largest free runs, owners. Free memory is what
; the free blocks (MEM's own among them) give once neighbours join: each run
; of them one block with one header.
tally:
        mov bx, es
        cmp bx, UPPER - 1
        jb .mem
        call is_link
        jne .mem
        mov word [run], 0               ; a hole ends a run of free blocks
        ret
.mem:   mov cx, ax                      ; the block's share, header included
        inc cx
        mov [share], cx
        call counts_as_free
        jne .used
        cmp word [run], 0               ; the first free block of a run keeps
        jne .joins                      ; its header: the run becomes one block
        dec word [share]
.joins: mov cx, [share]
        call is_upper
        jc .conv_free
        add [upper_free], cx
        jmp .run
.conv_free:
        add [conv_free], cx
.run:   inc ax                          ; free neighbours join, headers included
        add [run], ax
        mov bx, [run]
        dec bx
        call is_upper
        jc .conv_run
        cmp bx, [upper_largest]
        jbe .owner
        mov [upper_largest], bx
        jmp .owner
.conv_run:
        cmp bx, [conv_largest]
        jbe .owner
        mov [conv_largest], bx
        jmp .owner
.used:  mov word [run], 0
.owner: call is_upper
        jc .add
        mov bx, [es:3]
        inc bx
        add [upper_total], bx
.add:   jmp add_owner

; ZF when the block is free or will be once MEM ends (its own blocks).
counts_as_free:
        cmp word [es:1], 0
        je .done
        push ax
        mov ax, [es:1]
        cmp ax, [cs:psp_seg]
        pop ax
.done:  ret

; Adds the block at ES, its [share] of paragraphs, to its owner's row (owner 0
; and MEM's own: free).
add_owner:
        mov dx, [es:1]
        call counts_as_free
        jne .find
        xor dx, dx
.find:  mov bx, owners
        mov cx, [owner_count]
.scan:  jcxz .new
        cmp [bx], dx
        je .found
        add bx, 6
        loop .scan
.new:   cmp word [owner_count], MAXOWNERS
        jae .done
        inc word [owner_count]
        mov [bx], dx
        mov word [bx+2], 0
        mov word [bx+4], 0
.found: mov ax, [share]
        call is_upper
        jc .conv
        add [bx+4], ax
        ret
.conv:  add [bx+2], ax
.done:  ret

; --- the reports -----------------------------------------------------------------

show_summary:
        push ds
        mov ax, 40h
        mov ds, ax
        mov ax, [13h]                   ; the BIOS memory size in KB
        pop ds
        mov cl, 6
        shl ax, cl
        mov [conv_total], ax
        mov si, s_sum_head
        call put_str
        mov si, s_conv
        mov ax, [conv_total]
        mov bx, [conv_free]
        call sum_row
        cmp word [upper_total], 0
        je .nou
        mov si, s_upper
        mov ax, [upper_total]
        mov bx, [upper_free]
        call sum_row
.nou:   mov si, s_rule
        call put_str
        mov si, s_total
        mov ax, [conv_total]
        add ax, [upper_total]
        mov bx, [conv_free]
        add bx, [upper_free]
        call sum_row
        call show_high
        mov si, s_largest
        call put_str
        mov ax, [conv_largest]
        call put_paras
        call put_crlf
        cmp word [upper_total], 0
        je .done
        mov si, s_largest_u
        call put_str
        mov ax, [upper_largest]
        call put_paras
        call put_crlf
.done:  ret

; Rows for the memory above 1 MB: extended memory (free as the XMS driver
; says, all of it without one) and expanded memory.
show_high:
        xor bx, bx
        mov ax, 0E801h                  ; KB up to 16 MB in AX, 64 KB blocks above in BX
        int 15h
        jc .ems
        mov cx, 64
        xchg ax, bx
        mul cx
        add ax, bx
        adc dx, 0
        mov [kb_total], ax
        mov [kb_total + 2], dx
        mov ax, 4300h
        int 2Fh
        mov si, s_ext
        cmp al, 80h
        jne .bios
        mov ax, 4310h
        int 2Fh
        mov [xms_entry], bx
        mov [xms_entry + 2], es
        push ds
        pop es
        mov si, s_xms
        mov ah, 88h                     ; 32-bit figures: only with a 386 or later
        mov bl, 0
        call far [xms_entry]
        cmp bl, 80h
        je .xms16
        cpu 386
        mov [kb_free], edx
        cpu 8086
        jmp .row
.xms16: mov ah, 08h                     ; KB in 16 bits: at most 65535 free
        mov bl, 0
        call far [xms_entry]
        mov [kb_free], dx
        mov word [kb_free + 2], 0
        cmp dx, 0FFFFh
        jne .row
        cmp word [kb_total + 2], 1      ; the row stops at what that can tell:
        jb .row                         ; 65535 KB and the HMA (1003Fh KB)
        ja .cap
        cmp word [kb_total], 3Fh
        jbe .row
.cap:   mov word [kb_total], 3Fh
        mov word [kb_total + 2], 1
        jmp .row
.bios:  mov ax, [kb_total]              ; no driver: none of it is in use
        mov dx, [kb_total + 2]
        mov [kb_free], ax
        mov [kb_free + 2], dx
.row:   call put_crlf
        call kb_row
.ems:   mov ax, 3567h                   ; the manager's name heads its segment
        int 21h
        mov di, 0Ah
        mov si, emm_name
        mov cx, 8
        repe cmpsb
        push ds
        pop es
        jne .done
        mov ah, 42h
        int 67h
        test ah, ah
        jnz .done
        mov ax, dx                      ; pages of 16 KB
        mov cx, 16
        mul cx
        mov [kb_total], ax
        mov [kb_total + 2], dx
        mov ax, bx
        mul cx
        mov [kb_free], ax
        mov [kb_free + 2], dx
        mov si, s_ems
        call kb_row
.done:  ret

; Row SI: kb_total, kb_total - kb_free, kb_free, in bytes.
kb_row:
        call put_str
        mov ax, [kb_total]
        mov dx, [kb_total + 2]
        call put_kb
        mov ax, [kb_total]
        mov dx, [kb_total + 2]
        sub ax, [kb_free]
        sbb dx, [kb_free + 2]
        call put_kb
        mov ax, [kb_free]
        mov dx, [kb_free + 2]
        call put_kb
        jmp put_crlf

; DX:AX KB as bytes, right-aligned in 12 columns.
put_kb:
        mov cx, 10
.shift: shl ax, 1
        rcl dx, 1
        loop .shift
        mov cx, 12
        jmp put_num_w

; Row SI: total AX, free BX paragraphs (used between them).
sum_row:
        call put_str
        push ax
        call put_paras
        pop ax
        sub ax, bx
        call put_paras
        mov ax, bx
        call put_paras
        jmp put_crlf

; AX paragraphs as bytes, right-aligned in 12 columns.
put_paras:
        push ax
        push bx
        push cx
        push dx
        mov cx, 16
        mul cx
        mov cx, 12
        call put_num_w
        pop dx
        pop cx
        pop bx
        pop ax
        ret

; DX:AX in decimal, right-aligned in CX columns.
put_num_w:
        push si
        push di
        mov di, numtxt + 11
        mov byte [di], 0
        mov bx, 10
.digit: push cx
        mov cx, ax
        mov ax, dx
        xor dx, dx
        div bx
        xchg ax, cx
        div bx
        add dl, '0'
        dec di
        mov [di], dl
        mov dx, cx
        pop cx
        push ax
        or ax, dx
        pop ax
        jnz .digit
        mov si, di
        mov ax, numtxt + 11
        sub ax, di
        sub cx, ax
        jbe .out
.pad:   mov al, ' '
        call put_char
        loop .pad
.out:   call put_str
        pop di
        pop si
        ret

; The 8-character name of the block at ES (up to its first zero).
put_mcb_name:
        push ds
        push es
        pop ds
        mov si, 8
        mov cx, 8
.c:     lodsb
        test al, al
        jz .pad
        cmp al, ' '
        jb .pad
        call put_char
        loop .c
        jmp .done
.pad:   mov al, ' '
        call put_char
        loop .pad
.done:  pop ds
        ret

; The owner's name for owner DX into the output, 9 columns.
put_owner_name:
        mov si, s_free
        test dx, dx
        jz .text
        mov si, s_system
        cmp dx, 8
        je .text
        cmp dx, 40h
        jb .text
        push es
        mov ax, dx
        dec ax
        mov es, ax
        call put_mcb_name
        pop es
        mov al, ' '
        jmp put_char
.text:  call put_str
        ret

show_chain:
        mov si, s_chain_head
        call put_str
        mov word [visit], chain_row
        call walk_chain
        pushf
        call put_crlf
        popf
        ret

chain_row:
        mov si, s_sp
        call put_str
        mov ax, es
        call put_hex
        mov si, s_sp
        call put_str
        mov ax, [es:3]
        call put_paras
        mov si, s_sp
        call put_str
        mov ax, [es:1]
        call put_hex
        mov si, s_sp
        call put_str
        call block_type
        call put_str
        mov dx, [es:1]
        call put_owner_name
        jmp put_crlf

; SI = what the block at ES holds.
block_type:
        mov ax, [es:1]
        mov si, t_free
        test ax, ax
        jz .done
        mov si, t_system
        cmp ax, 8
        je .done
        mov bx, es
        inc bx
        mov si, t_program
        cmp ax, bx
        je .done
        push es
        mov es, ax
        mov cx, [es:2Ch]
        pop es
        mov si, t_env
        cmp cx, bx
        je .done
        mov si, t_data
.done:  ret

show_classes:
        mov si, s_class_head
        call put_str
        mov bx, owners
        mov cx, [owner_count]
        jcxz .done
.row:   push cx
        push bx
        mov dx, [bx]
        call put_owner_name
        pop bx
        push bx
        mov ax, [bx+2]
        add ax, [bx+4]
        call put_paras
        mov ax, [bx+2]
        call put_paras
        mov ax, [bx+4]
        call put_paras
        call put_crlf
        pop bx
        add bx, 6
        pop cx
        loop .row
.done:  jmp put_crlf

show_free:
        mov si, s_free_head
        call put_str
        mov word [visit], free_row
        call walk_chain
        pushf
        call put_crlf
        popf
        ret

free_row:
        cmp word [es:1], 0
        jne .done
        mov si, s_sp
        call put_str
        mov ax, es
        call put_hex
        mov ax, [es:3]
        call put_paras
        mov si, s_conv_short
        call is_upper
        jc .area
        mov si, s_upper_short
.area:  call put_str
        call put_crlf
.done:  ret

M_CLASS equ 1
M_DEBUG equ 2
M_FREE  equ 4

prog_name db "MEM", 0
help_text:
        db "Shows the memory in use and free.", 13, 10, 13, 10
        db "MEM [/C] [/D | /DEBUG] [/F]", 13, 10, 13, 10
        db "  /C      the programs and the system, by the memory they hold", 13, 10
        db "  /D      every block of the chain: header, size, owner and what it holds", 13, 10
        db "  /DEBUG  the same as /D", 13, 10
        db "  /F      the free blocks", 13, 10, 13, 10
        db "Sizes are in bytes. Upper memory is shown when DOS has it, extended and", 13, 10
        db "expanded memory when the machine has them; MEM counts its own memory as", 13, 10
        db "free, as it is once MEM ends.", 13, 10
        db "Exit codes: 0 done, 1 bad parameter, 2 memory-block chain damaged.", 13, 10, 0
switches    db "C", 0, M_CLASS, "D", 0, M_DEBUG, "DEBUG", 0, M_DEBUG, "F", 0, M_FREE, 0
s_sum_head  db 13, 10, "Memory Type              Total        Used        Free", 13, 10
s_rule      db "----------------  ------------  ----------  ----------", 13, 10, 0
s_conv      db "Conventional    ", 0
s_upper     db "Upper           ", 0
s_total     db "Total memory    ", 0
s_ext       db "Extended        ", 0
s_xms       db "Extended (XMS)  ", 0
s_ems       db "Expanded (EMS)  ", 0
emm_name    db "EMMXXXX0"
s_largest   db 13, 10, "Largest executable program size  ", 0
s_largest_u db "Largest free upper memory block  ", 0
s_chain_head:
        db 13, 10, "  Block        Size   Owner  Type         Name", 13, 10
        db "  -----  ----------   -----  -----------  --------", 13, 10, 0
s_class_head:
        db 13, 10, "Name            Total  Conventional  Upper Memory", 13, 10
        db "--------  -----------  ------------  ------------", 13, 10, 0
s_free_head:
        db 13, 10, "  Block        Size  Area", 13, 10
        db "  -----  ----------  ------------", 13, 10, 0
s_conv_short  db "  conventional", 0
s_upper_short db "  upper", 0
s_sp        db "  ", 0
s_free      db "FREE     ", 0
s_system    db "SYSTEM   ", 0
t_free      db "free         ", 0
t_system    db "system       ", 0
t_program   db "program      ", 0
t_env       db "environment  ", 0
t_data      db "data         ", 0
s_damaged   db "Memory-block chain damaged", 0
mode        db 0
saved_link  db 0
psp_seg     dw 0
conv_total  dw 0
conv_free   dw 0
upper_total dw 0
upper_free  dw 0
conv_largest  dw 0
upper_largest dw 0
kb_total    dd 0
kb_free     dd 0
xms_entry   dd 0
run         dw 0
share       dw 0                        ; the paragraphs a block adds to its row
owner_count dw 0
visit       dw 0

section .bss
numtxt    resb 12
owners    resb MAXOWNERS * 6
