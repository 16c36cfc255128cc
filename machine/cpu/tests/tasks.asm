; Task switches without faults (386): CALL to a TSS (NT set, the back link
; written, both tasks busy), IRET back through the link (the caller's
; registers as it left them, the callee's saved for its next run), JMP to
; a TSS and back (busy bits moved, NT clear), CR0.TS set by each switch,
; as Intel's 386 manual describes them.
%include "cputest.inc"
%include "pmode.inc"
TSS2    equ FIRST_FREE
T2      equ 800h                        ; the second TSS, in the data segment
NT      equ 4000h

        test_begin "tasks"
        mov ds, [cs:scratch_seg]
        mov es, [cs:scratch_seg]
        call pm_enter
        ; The second task: its TSS at scratch + T2, starting at task2 on a
        ; stack 400h below this one, EAX 11111111h.
        mov di, scratch + T2
        mov cx, 104 / 2
        xor ax, ax
        rep stosw
        mov eax, cr3
        mov [scratch + T2 + 1Ch], eax
        mov word [scratch + T2 + 20h], task2
        mov dword [scratch + T2 + 24h], 2
        mov dword [scratch + T2 + 28h], 11111111h
        mov ax, sp
        sub ax, 400h
        mov [scratch + T2 + 38h], ax
        mov word [scratch + T2 + 48h], DATA_SEL ; ES
        mov word [scratch + T2 + 4Ch], CODE_SEL
        mov word [scratch + T2 + 50h], STACK_SEL
        mov word [scratch + T2 + 54h], DATA_SEL ; DS
        mov word [scratch + T2 + 66h], 104
        xor ebx, ebx
        mov bx, [cs:scratch_seg]
        shl ebx, 4
        add ebx, scratch + T2
        pm_desc TSS2, ebx, 103, ACC_TSS386, 0

        step "CALL to a task"
        clts
        mov ebx, 0B0B0B0B0h
        mov ebp, 0BBBBBBBBh
        call TSS2:0
        ; Back here by the second task's IRET.
        expect32 ebx, 0B0B0B0B0h                ; as this task left them
        expect32 ebp, 0BBBBBBBBh
        str ax
        expect ax, TSS_SEL
        ; What task 2 saw.
        expect32 [scratch + 10h], 11111111h     ; its EAX, from its TSS
        expect [scratch + 14h], TSS_SEL         ; its back link
        expect [scratch + 16h], NT              ; NT set
        expect [scratch + 18h], 0B0Bh           ; both tasks busy
        expect [scratch + 1Ah], TSS2            ; TR
        pushf
        pop ax
        and ax, NT
        expect ax, 0                            ; NT clear again here
        mov ax, TSS2
        call tss_type
        expect ax, 9                            ; task 2 no longer busy
        mov eax, cr0
        and eax, 8                              ; TS
        expect32 eax, 8
        expect [scratch + T2 + 20h], task2.after_iret  ; task 2's EIP, saved

        step "JMP to a task and back"
        clts
        jmp TSS2:0
        ; Back here by task 2's JMP.
        str ax
        expect ax, TSS_SEL
        expect [scratch + 1Ch], 0B09h           ; in task 2: this task free, task 2 busy
        expect [scratch + 1Eh], 0               ; and NT clear
        mov ax, TSS2
        call tss_type
        expect ax, 9
        mov ax, TSS_SEL
        call tss_type
        expect ax, 0Bh
        pushf
        pop ax
        and ax, NT
        expect ax, 0

        call pm_leave
        test_end

; The second task: notes what it sees at scratch + 10h.
task2:  mov [scratch + 10h], eax
        str ax
        mov [scratch + 1Ah], ax
        mov ax, [scratch + T2]                  ; the back link
        mov [scratch + 14h], ax
        pushf
        pop ax
        and ax, NT
        mov [scratch + 16h], ax
        mov ax, TSS_SEL
        call tss_type
        mov [scratch + 19h], al
        mov ax, TSS2
        call tss_type
        mov [scratch + 18h], al
        mov ebx, 22222222h
        iret
.after_iret:
        ; Reached by the first task's JMP.
        mov ax, TSS_SEL
        call tss_type
        mov [scratch + 1Ch], al
        mov ax, TSS2
        call tss_type
        mov [scratch + 1Dh], al
        pushf
        pop ax
        and ax, NT
        mov [scratch + 1Eh], ax
        jmp TSS_SEL:0

; AX: a TSS selector -> AX its descriptor's type.
tss_type:
        push ds
        push esi
        push edi
        push ax
        call _pm_tables
        pop ax
        movzx eax, ax
        mov al, [esi + eax + 5]
        and ax, 0Fh
        pop edi
        pop esi
        pop ds
        ret
