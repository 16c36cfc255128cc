; Protected-mode faults of segment loads and accesses (386): the vector,
; the IP of the faulting instruction and the error code (the selector with
; its RPL bits clear, TI kept; for an IDT entry its offset with bit 1 set),
; as Intel's 386 manual lists them for MOV, POP, JMP, INT and each access.
%include "cputest.inc"
%include "pmode.inc"

        test_begin "pmfaults"
        mov ds, [cs:scratch_seg]
        mov es, [cs:scratch_seg]
        call pm_enter
        xor ebx, ebx
        mov bx, [cs:scratch_seg]
        shl ebx, 4
        lea edx, [ebx + scratch]
        SMALL   equ FIRST_FREE                  ; 16 bytes, writable
        RDONLY  equ FIRST_FREE + 8
        XONLY   equ FIRST_FREE + 10h            ; execute-only code
        ABSENT  equ FIRST_FREE + 18h            ; data, not present
        STK     equ FIRST_FREE + 20h            ; a 4 KiB stack
        DATA3   equ FIRST_FREE + 28h            ; data at DPL 3
        ABSENTC equ FIRST_FREE + 30h            ; code, not present
        pm_desc SMALL, edx, 0Fh, ACC_DATA, 0
        pm_desc RDONLY, edx, 0FFFFh, ACC_DATA_RO, 0
        pm_desc XONLY, ebx, 0FFFFh, ACC_CODE_XO, 0
        pm_desc ABSENT, edx, 0FFFFh, ACC_DATA ^ ACC_NOT_PRESENT, 0
        lea ecx, [ebx + scratch + 1000h]
        pm_desc STK, ecx, 0FFFh, ACC_DATA, 0
        pm_desc DATA3, edx, 0FFFFh, ACC_DATA | ACC_DPL3, 0
        pm_desc ABSENTC, ebx, 0FFFFh, ACC_CODE ^ ACC_NOT_PRESENT, 0
        xor ax, ax
        lldt ax                                 ; no LDT

        step "#GP(0) past a segment's limit"
        mov ax, SMALL
        mov es, ax
        no_fault mov al, [es:0Fh]
        fault_at 13, 0, mov al, [es:10h]
        fault_at 13, 0, mov ax, [es:0Fh]         ; its second byte lies past
        no_fault mov ax, [es:0Eh]
        fault_at 13, 0, mov eax, [es:0Dh]

        step "#GP(0) writing what cannot be written"
        mov ax, RDONLY
        mov es, ax
        no_fault mov al, [es:0]
        fault_at 13, 0, mov [es:0], al
        fault_at 13, 0, mov [cs:scratch], al
        fault_at 13, 0, inc word [es:4]

        step "a null selector loads into DS, but #GP(0) on access"
        xor ax, ax
        no_fault mov es, ax
        fault_at 13, 0, mov al, [es:0]
        fault_at 13, 0, mov word [es:bx], 1

        step "loads of DS that fault: the selector as error code"
        mov ax, GDT_ENTRIES * 8                 ; past the GDT's limit
        fault_at 13, GDT_ENTRIES * 8, mov ds, ax
        mov ax, XONLY
        fault_at 13, XONLY, mov ds, ax
        mov ax, TSS_SEL                         ; a system descriptor
        fault_at 13, TSS_SEL, mov es, ax
        mov ax, ABSENT
        fault_at 11, ABSENT, mov fs, ax         ; #NP
        mov ax, DATA_SEL | 3                    ; RPL 3 on a DPL 0 segment
        fault_at 13, DATA_SEL, mov gs, ax
        mov ax, 000Ch                           ; the LDT, which is empty
        fault_at 13, 000Ch, mov ds, ax
        mov ax, CODE_SEL                        ; readable code loads into DS
        no_fault mov es, ax
        mov ax, ds
        expect ax, DATA_SEL

        step "loads of SS that fault"
        xor ax, ax
        fault_at 13, 0, mov ss, ax
        mov ax, RDONLY
        fault_at 13, RDONLY, mov ss, ax
        mov ax, DATA3                           ; DPL 3 at CPL 0
        fault_at 13, DATA3, mov ss, ax
        mov ax, ABSENT
        fault_at 12, ABSENT, mov ss, ax         ; #SS
        mov ax, ss
        expect ax, STACK_SEL
        mov ax, ABSENT
        push ax
        fault_at 11, ABSENT, pop es             ; POP loads as MOV does
        add sp, 2

        step "#SS(0) past the stack's limit"
        mov cx, ss
        mov si, sp
        mov ax, STK
        mov ss, ax
        mov sp, 0F00h
        mov bp, 0FFFh
        no_fault mov al, [bp]
        fault_at 12, 0, mov ax, [bp]
        mov bp, 1000h
        fault_at 12, 0, mov al, [bp]
        mov ss, cx
        mov sp, si

        step "far transfers to what is no code"
        fault_at 13, DATA_SEL, jmp DATA_SEL:0
        fault_at 13, GDT_ENTRIES * 8, call GDT_ENTRIES * 8:0
        fault_at 13, ABSENT, jmp ABSENT:0        ; data: the type is checked first
        fault_at 11, ABSENTC, jmp ABSENTC:0

        step "INT through the IDT: past its limit, a gate not present"
        pm_gate 30h, CODE_SEL, 0, 06h           ; P clear
        fault_at 11, 30h * 8 + 2, int 30h
        fault_at 13, IDT_ENTRIES * 8 + 2, int IDT_ENTRIES

        step "faults without an error code"
        mov ax, DATA_SEL
        mov ds, ax
        mov es, ax
        xor cx, cx
        fault_at 0, 0FFFFh, div cx
        fault_at 6, 0FFFFh, db 0Fh, 0Bh          ; UD2
        fault_at 6, 0FFFFh, db 0F0h, 01h, 0C0h   ; LOCK ADD AX, AX
        mov word [scratch], 1
        mov word [scratch + 2], 2
        mov ax, 3
        fault_at 5, 0FFFFh, bound ax, [scratch]

        call pm_leave
        test_end
